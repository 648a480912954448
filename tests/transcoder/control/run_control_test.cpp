// Run control: start checks, threaded and inline runs, stop, pause and resume, the
// termination report (exactly once on every path), worker priorities.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "codecs/codec_libraries.h"
#include "tests/support/test_media.h"
#include "transcoder/custom_ffmpeg.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Everything a task told its callbacks, in arrival order.
struct TaskEvents {
    // The callbacks may run on a worker while the test thread looks on, so they write under this
    // lock. After WaitForTermination or an inline run the plain fields can be read directly,
    // because the promise is set after them.
    std::mutex mutex;
    std::vector<std::string> sequence;  // "log:<level>:<text>", "progress", "terminate"
    int terminations = 0;
    // Raised by the progress procedure of StartHeldAtFirstProgress; Attach installs none, so it
    // stays 0 in the other tests.
    int progressCount = 0;
    std::thread::id terminateThread;
    int terminateNice = 0;
    bool finished = false, exceptionRaised = false;
    std::string errorMessage;
    // A promise hands out its future once, so WaitForTermination can be called once per test.
    std::promise<void> terminated;

    // The callbacks keep a pointer to this object, so it must outlive the task they are attached
    // to.
    void Attach(TCustomFFmpeg& t) {
        t.FLogProc = [this](TCustomFFmpeg*, int level, const std::string& msg) {
            std::lock_guard<std::mutex> lock(mutex);
            sequence.push_back("log:" + std::to_string(level) + ":" + msg);
        };
        t.FTerminateProc = [this](TCustomFFmpeg* sender) {
            std::lock_guard<std::mutex> lock(mutex);
            sequence.push_back("terminate");
            ++terminations;
            terminateThread = std::this_thread::get_id();
            // Linux keeps the nice value per thread, and PRIO_PROCESS with a thread id reads that
            // thread's own value. It has to be read here, on the thread that reports.
            terminateNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
            // The outcome is copied because tests destroy the task and still look at these fields
            // afterwards.
            finished = sender->FFinished;
            exceptionRaised = sender->FExceptionRaised;
            errorMessage = sender->FErrorMessage;
            // Setting a promise twice throws. With this check a second report shows up as a count
            // of 2 instead of an exception inside the callback.
            if (terminations == 1) terminated.set_value();
        };
    }
    // A guard against a hang, not a measure of speed.
    bool WaitForTermination() {
        return terminated.get_future().wait_for(120s) == std::future_status::ready;
    }
    int Terminations() {
        std::lock_guard<std::mutex> lock(mutex);
        return terminations;
    }
    int Progress() {
        std::lock_guard<std::mutex> lock(mutex);
        return progressCount;
    }
};

class RunControl : public ::testing::Test {
protected:
    void SetUp() override {
        test::RequireCodecLibraries();
        dir = test::TempDir("run");
        task = std::make_unique<TCustomFFmpeg>();
        task->Reset();
        events.Attach(*task);
        task->FVerbose = 0;
    }
    std::string Output(const std::string& name = "out.avi") const {
        return (fs::path(dir) / name).string();
    }
    // The options go between input and output so that they apply to the output opened last. A
    // failed assertion leaves only this function, not the test that called it.
    void Prepare(const std::vector<std::pair<std::string, std::string>>& outputOptions = {}) {
        ASSERT_TRUE(task->OpenInputFile(test::SmallRmVideo())) << task->FLastError;
        task->ApplyOption("vcodec", "mpeg4");
        for (const auto& [name, value] : outputOptions) task->ApplyOption(name, value);
        ASSERT_TRUE(task->OpenOutputFile(Output())) << task->FLastError;
    }
    // Starts the prepared task on its worker and returns once the worker is inside its first
    // progress report, where it waits until ReleaseWorker().
    void StartHeldAtFirstProgress(TConvertPriority priority = TConvertPriority::normal) {
        task->FReportInterval = 0;
        // A std::function must be copyable, which a plain future is not, hence the shared one.
        // Both promises give out their future once, so a test can call this function once.
        auto released = release_.get_future().share();
        task->FProgressProc = [this, released](TCustomFFmpeg*, int, int, int, float, float, int64_t,
                                               int) {
            int count;
            {
                // The lock ends before the wait below. Held any longer, it would block the test
                // thread in Progress() or Terminations() while the worker waits for that same
                // thread.
                std::lock_guard<std::mutex> lock(events.mutex);
                count = ++events.progressCount;
            }
            if (count == 1) {
                firstProgress_.set_value();
                released.wait();
            }
        };
        TFFmpegThread* worker = task->StartConversion(true, priority);
        ASSERT_NE(worker, nullptr);
        // StartConversion hands back a suspended worker; without this call no progress report
        // would ever come.
        worker->Resume();
        ASSERT_EQ(firstProgress_.get_future().wait_for(120s), std::future_status::ready);
    }
    void ReleaseWorker() {
        // TearDown calls this again after tests that have already released the worker, and a
        // second set_value would throw.
        if (!released_) release_.set_value();
        released_ = true;
    }
    // A failed assertion must not leave the worker waiting while the task is destroyed.
    void TearDown() override { ReleaseWorker(); }

    std::string dir;
    // Declared before the task, so it is destroyed after it: the task's destructor can still send
    // a termination report here.
    TaskEvents events;
    std::unique_ptr<TCustomFFmpeg> task;

private:
    std::promise<void> firstProgress_, release_;
    bool released_ = false;
};

TEST_F(RunControl, StartWithoutOutputReportsTheErrorOnceAndRunsNothing) {
    // A threaded run was asked for, but the check fails before a worker exists, so the report
    // comes on the calling thread, before StartConversion returns.
    EXPECT_EQ(task->StartConversion(true, TConvertPriority::normal), nullptr);
    EXPECT_EQ(events.Terminations(), 1);
    EXPECT_EQ(events.terminateThread, std::this_thread::get_id());
    EXPECT_TRUE(events.exceptionRaised);
    EXPECT_FALSE(events.finished);
    EXPECT_EQ(events.errorMessage, "Must supply at least one output file");
    EXPECT_EQ(events.sequence, (std::vector<std::string>{
                                   "log:-1:Must supply at least one output file", "terminate"}));
    EXPECT_EQ(task->FThread, nullptr);
    EXPECT_TRUE(task->FTerminated);
    // Terminated: no second start, no second report.
    EXPECT_EQ(task->StartConversion(false, TConvertPriority::normal), nullptr);
    task->Stop();
    EXPECT_EQ(events.Terminations(), 1);
}

TEST_F(RunControl, StartWithoutInputIsRefusedAndTheEmptyOutputRemoved) {
    // Opening the output already creates the file on disk, so a refused start has to delete it
    // again.
    ASSERT_TRUE(task->OpenOutputFile(Output("alone.mp2"))) << task->FLastError;
    ASSERT_TRUE(fs::exists(Output("alone.mp2")));
    EXPECT_EQ(task->StartConversion(false, TConvertPriority::normal), nullptr);
    EXPECT_EQ(events.errorMessage, "Must supply at least one input file");
    EXPECT_EQ(events.Terminations(), 1);
    EXPECT_FALSE(fs::exists(Output("alone.mp2")));
}

TEST_F(RunControl, InlineRunEndsFinishedOnTheCallingThread) {
    Prepare();
    // Null is also what a successful inline run returns, since there is no worker to hand back.
    // Success shows in the events, not in this value.
    EXPECT_EQ(task->StartConversion(false, TConvertPriority::idle), nullptr);
    EXPECT_EQ(events.Terminations(), 1);
    EXPECT_EQ(events.terminateThread, std::this_thread::get_id());
    EXPECT_TRUE(events.finished) << events.errorMessage;
    EXPECT_FALSE(events.exceptionRaised);
    EXPECT_FALSE(task->FRunning);
    EXPECT_EQ(test::Probe(Output(), "stream=codec_name").size(), 2u);
}

TEST_F(RunControl, ThreadedRunStartsSuspendedAndReportsOnItsWorker) {
    Prepare();
    TFFmpegThread* worker = task->StartConversion(true, TConvertPriority::idle);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(task->FThread, worker);
    EXPECT_TRUE(task->FRunning);
    // A second start while running changes nothing.
    EXPECT_EQ(task->StartConversion(true, TConvertPriority::normal), nullptr);
    const std::thread::id workerId = worker->ThreadId();
    // A new thread inherits the nice value of its creator, so the test thread's value is the base
    // for the worker's.
    const int baseNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    worker->Resume();
    ASSERT_TRUE(events.WaitForTermination());
    EXPECT_EQ(events.terminateThread, workerId);
    // Nice values end at 19: a base of 0 gives 19, and a base of 5 would give 24, cut to 19.
    EXPECT_EQ(events.terminateNice, std::min(baseNice + 19, 19));  // idle
    EXPECT_TRUE(events.finished) << events.errorMessage;
    task.reset();  // joins the worker
    EXPECT_EQ(events.Terminations(), 1);
    EXPECT_EQ(test::Probe(Output(), "stream=codec_name").size(), 2u);
}

TEST_F(RunControl, StopOnANeverStartedTaskReportsFromAnotherThread) {
    Prepare();
    task->Stop();
    // Stop returns before the report has arrived, as it comes from another thread, so the test has
    // to wait for it.
    ASSERT_TRUE(events.WaitForTermination());
    EXPECT_NE(events.terminateThread, std::this_thread::get_id());
    EXPECT_FALSE(events.finished);
    EXPECT_FALSE(events.exceptionRaised);
    // A stop is not an error: neither finished nor exceptionRaised is set, and the message stays
    // empty.
    EXPECT_EQ(events.errorMessage, "");
    task->Stop();  // terminated: nothing
    EXPECT_EQ(task->StartConversion(false, TConvertPriority::normal), nullptr);
    task.reset();
    EXPECT_EQ(events.Terminations(), 1);
}

TEST_F(RunControl, StopDuringARunEndsItWithACompleteOutput) {
    Prepare();
    // The wrapper is needed because a failed ASSERT in the helper would otherwise let this test
    // carry on without a held worker.
    ASSERT_NO_FATAL_FAILURE(StartHeldAtFirstProgress());
    // The worker is inside its progress callback, so the request is sure to arrive in mid-run.
    // Stop must not wait for the worker here, or the release on the next line would never be
    // reached.
    task->Stop();
    ReleaseWorker();
    ASSERT_TRUE(events.WaitForTermination());
    EXPECT_FALSE(events.finished);
    EXPECT_FALSE(events.exceptionRaised) << events.errorMessage;
    task.reset();
    EXPECT_EQ(events.Terminations(), 1);
    // The trailer was written: ffprobe reads both streams and a duration below the input's.
    EXPECT_EQ(test::Probe(Output(), "stream=codec_name").size(), 2u);
    const auto duration = test::Probe(Output(), "format=duration");
    ASSERT_FALSE(duration.empty());
    EXPECT_LT(std::atof(duration[0].c_str()), 2.0);
}

TEST_F(RunControl, APausedTaskSendsNothingAndStopEndsIt) {
    Prepare();
    ASSERT_NO_FATAL_FAILURE(StartHeldAtFirstProgress());
    // Pause only records the request. Paused() is true at once, while WorkerParked() turns true
    // later, when the released worker has left its callback and come to rest.
    task->Pause();
    EXPECT_TRUE(task->Paused());
    ReleaseWorker();
    // The worker finishes its pass and parks at the next safe point.
    for (int i = 0; i < 12000 && !task->WorkerParked(); ++i) std::this_thread::sleep_for(10ms);
    // The loop above gives up after 12000 waits of 10 ms, the same 120 s as the other guards
    // against a hang.
    ASSERT_TRUE(task->WorkerParked());
    const int progressWhenParked = events.Progress();
    size_t linesWhenParked;
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        linesWhenParked = events.sequence.size();
    }
    // Time for a worker that had not really stopped to show itself through another progress call
    // or log line.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events.Progress(), progressWhenParked);
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        EXPECT_EQ(events.sequence.size(), linesWhenParked);
    }
    EXPECT_EQ(events.Terminations(), 0);
    EXPECT_TRUE(fs::exists(Output()));  // still open, still there

    task->Stop();  // resumes the worker so that it sees the request
    ASSERT_TRUE(events.WaitForTermination());
    EXPECT_FALSE(events.finished);
    EXPECT_FALSE(events.exceptionRaised) << events.errorMessage;
    task.reset();
    EXPECT_EQ(events.Terminations(), 1);
    EXPECT_EQ(test::Probe(Output(), "stream=codec_name").size(), 2u);
}

TEST_F(RunControl, PauseAndResumeLetTheRunFinish) {
    Prepare();
    ASSERT_NO_FATAL_FAILURE(StartHeldAtFirstProgress(TConvertPriority::lower));
    task->Pause();
    ReleaseWorker();
    for (int i = 0; i < 12000 && !task->WorkerParked(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(task->WorkerParked());
    task->Resume();
    EXPECT_FALSE(task->Paused());
    ASSERT_TRUE(events.WaitForTermination());
    // A run that was paused and resumed must count as finished, unlike one that was stopped.
    EXPECT_TRUE(events.finished) << events.errorMessage;
    // Waits for the worker, so the count below includes any late second report.
    task.reset();
    EXPECT_EQ(events.Terminations(), 1);
}

TEST_F(RunControl, ATranscodeErrorIsLoggedBeforeTheTerminationThatCarriesIt) {
    // Each option is accepted on its own and the output opens. The clash is found only once the
    // run starts, so the error comes from StartConversion and not from Prepare.
    Prepare({{"acodec", "copy"}, {"vol", "512"}});
    task->StartConversion(false, TConvertPriority::normal);
    const std::string message = "-acodec copy and -vol are incompatible (frames are not decoded)";
    EXPECT_TRUE(events.exceptionRaised);
    EXPECT_FALSE(events.finished);
    EXPECT_EQ(events.errorMessage, message);
    ASSERT_GE(events.sequence.size(), 2u);
    // The error must be the entry directly before the termination, so that a listener has the text
    // before it learns that the task is over.
    EXPECT_EQ(events.sequence[events.sequence.size() - 2], "log:-1:" + message);
    EXPECT_EQ(events.sequence.back(), "terminate");
    EXPECT_EQ(events.Terminations(), 1);
    // Clean-up closed the file and released every library object.
    EXPECT_EQ(task->FOutputFileCount, 0);
    EXPECT_EQ(task->FFormatOpts, nullptr);
}

TEST_F(RunControl, DestroyingARunningTaskWaitsForItsWorker) {
    Prepare();
    TFFmpegThread* worker = task->StartConversion(true, TConvertPriority::normal);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    task.reset();  // asks for a stop and waits; the worker never touches a freed task
    // Whether the run was finished is not checked: the worker may reach the end before the stop
    // request does.
    EXPECT_EQ(events.Terminations(), 1);
}

TEST_F(RunControl, DestroyingAStartedButNeverResumedTaskStillEndsIt) {
    Prepare();
    ASSERT_NE(task->StartConversion(true, TConvertPriority::normal), nullptr);
    // The worker is still suspended. The destructor has to let it go before waiting for it, or
    // this line would hang.
    task.reset();
    EXPECT_EQ(events.Terminations(), 1);
    EXPECT_FALSE(events.finished);
}

}  // namespace
}  // namespace vellasto

// Batches of real conversions of tiny fixtures: start policy, concurrency, stop, pause, and
// the arguments of the progress and termination events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <set>

#include "codecs/ffmpeg_includes.h"
#include "engine/ffmpeg_engine.h"
#include "tests/engine/engine_test_support.h"

namespace vellasto {
namespace {

using test::EngineEvent;
using test::EngineTest;
namespace fs = std::filesystem;

class EngineRunTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the check is needed
        // here. Without it the fixture would go on with an engine whose libraries did not load.
        if (HasFatalFailure()) return;
        folder = test::TempDir("engine-run");
        // 100 is the lowest interval the engine takes (a request for 50 reads back as 100), which
        // gives these tiny conversions the best chance of reporting while they run.
        engine.SetProgressInterval(100);
    }

    // Adds a task converting the small MP4 into an AVI (MPEG-4 video, MP2 audio).
    int AddTask(const std::function<void(TOutputOptions&)>& adjust = {}) {
        const int index = engine.AddInputFile(test::SmallMp4Video());
        // EXPECT is used because ASSERT can only return from a void function. A failure comes back
        // as a negative index, and the callers' ASSERT_EQ on the index then ends the test.
        EXPECT_GE(index, 0) << engine.LastError();
        if (index < 0) return index;
        TOutputOptions options;
        InitOutputOptions(options);
        options.VideoCodec = "mpeg4";
        options.AudioCodec = "mp2";
        // The adjustment runs after the codec defaults and before SetOutputFile reads the record,
        // so a test can override any of them.
        if (adjust) adjust(options);
        // The index keeps the outputs of one batch apart: task 2 writes out2.avi.
        const std::string output = folder + "/out" + std::to_string(index) + ".avi";
        EXPECT_TRUE(engine.SetOutputFile(index, output, &options)) << engine.LastError();
        outputs.push_back(output);
        return index;
    }
    // Sets the flag for tests that install OnCustomHook and need to act from inside a running
    // conversion.
    static void WithCustomHook(TOutputOptions& options) { options.CustomHook = true; }

    std::string folder;
    std::vector<std::string> outputs;
};

// Events of each task never interleave with another task's when one runs at a time.
TEST_F(EngineRunTest, OneAtATimeEndsTasksInOrderThenTheBatch) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(AddTask(), i);
    engine.StartTasks(1);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(recorder.TerminatedIndices(), (std::vector<int>{0, 1, 2, -1}));

    // The index whose events are expected now. It moves on only at a termination, so an event of
    // task 0 recorded after its own end would be compared with 1 and fail. Negative indices belong
    // to no task and are skipped.
    int current = 0;
    for (const auto& e : recorder.Events()) {
        if (e.index < 0) continue;
        EXPECT_EQ(e.index, current)
            << "an event of task " << e.index << " while task " << current << " ran: " << e.message;
        if (e.kind == EngineEvent::kTerminate) {
            EXPECT_TRUE(e.finished) << e.message;
            EXPECT_FALSE(e.exception) << e.message;
            ++current;
        }
    }
    for (const auto& output : outputs) EXPECT_GT(fs::file_size(output), 0u);
}

// A caller with its own queue starts tasks one by one: each runs on a worker, reports its
// end, and raises no end of a batch; it cannot be started twice; a removed one frees its
// place without disturbing the task still running.
TEST_F(EngineRunTest, TasksStartedAloneEndWithoutEndingABatch) {
    ASSERT_EQ(AddTask(), 0);
    ASSERT_EQ(AddTask(), 1);
    EXPECT_TRUE(engine.RunTask(1));
    // A repeated start is refused with false and a text in LastError, while an index without a
    // task, as in the call with 2 below, throws.
    EXPECT_FALSE(engine.RunTask(1));
    EXPECT_FALSE(engine.LastError().empty());
    EXPECT_THROW(engine.RunTask(2), std::out_of_range);
    // RunBatch would time out here, because tasks started alone never produce the -1 it waits for.
    // The number of terminations is counted instead.
    ASSERT_TRUE(loop.RunUntil([&] { return recorder.TerminatedIndices().size() == 1; }, 60000));
    // Task 1 has ended and is the last one, so removing it leaves task 0 at its index and the next
    // call still addresses it.
    engine.RemoveTask(1);
    EXPECT_TRUE(engine.RunTask(0));
    ASSERT_TRUE(loop.RunUntil([&] { return recorder.TerminatedIndices().size() == 2; }, 60000));
    // Leaves time for a wrongly raised end of batch to arrive. It would show as a -1 in the list
    // compared next.
    loop.RunFor(200);
    EXPECT_EQ(recorder.TerminatedIndices(), (std::vector<int>{1, 0}));
    for (const auto& e : recorder.Of(EngineEvent::kTerminate)) {
        EXPECT_TRUE(e.finished) << e.message;
        EXPECT_NE(e.thread, std::this_thread::get_id());  // on a worker
    }
    for (const auto& output : outputs) EXPECT_GT(fs::file_size(output), 0u);
}

// Two tasks meet inside their custom hooks: only possible when both run at once.
TEST_F(EngineRunTest, TwoAtATimeRunTwoTasksTogether) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(AddTask(WithCustomHook), i);
    // Guards inHook and met, which the hooks of both workers touch.
    std::mutex mutex;
    std::condition_variable changed;
    std::set<int> inHook;
    bool met = false;
    engine.OnCustomHook = [&](int index, TBgrBitmap*, int, int64_t, bool&, bool& stopHook) {
        std::unique_lock lock(mutex);
        inHook.insert(index);
        changed.notify_all();
        if (index < 2) {
            // wait_for gives up the mutex while it waits, which is what lets the other task's hook
            // enter and insert its index. The wait stands before the "||" so that it always runs,
            // and the old value is joined in so that a true result is not overwritten.
            met = changed.wait_for(lock, std::chrono::seconds(20), [&] {
                return inHook.count(0) && inHook.count(1);
            }) || met;
        }
        stopHook = true;
    };
    engine.StartTasks(2);
    ASSERT_TRUE(RunBatch());
    EXPECT_TRUE(met);
    const auto ends = recorder.TerminatedIndices();
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends.back(), -1);
    // With two workers the order of the task ends is open, so they are compared as a set. Four
    // ends with -1 last leave three, and a set of three distinct indices means each task ended
    // exactly once.
    EXPECT_EQ(std::set<int>(ends.begin(), ends.end() - 1), (std::set<int>{0, 1, 2}));
    // The third task started only after one of the first two had ended.
    const auto events = recorder.Events();
    const auto firstEnd = std::find_if(events.begin(), events.end(), [](const EngineEvent& e) {
        return e.kind == EngineEvent::kTerminate;
    });
    const auto firstOfThird = std::find_if(events.begin(), events.end(),
                                           [](const EngineEvent& e) { return e.index == 2; });
    // Positions in the recorded list stand for time, since the recorder appends events as they are
    // reported.
    EXPECT_LT(firstEnd - events.begin(), firstOfThird - events.begin());
    EXPECT_NE(firstEnd->index, 2);
}

// Task 0 is held inside its hook so that the stop surely arrives in mid-conversion, while tasks 1
// and 2 still wait for their turn. All three must end alike: not finished, no exception, empty
// message.
TEST_F(EngineRunTest, StopWhileTheFirstRunsEndsAllThreeUnfinished) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(AddTask(WithCustomHook), i);
    std::atomic<bool> running{false};
    std::atomic<bool> stopped{false};
    engine.OnCustomHook = [&](int index, TBgrBitmap*, int, int64_t, bool&, bool&) {
        if (index != 0) return;
        running = true;
        // The wait is bounded at 2000 sleeps of 10 ms, about 20 seconds, so the worker goes on
        // even if the flag is never set.
        for (int i = 0; i < 2000 && !stopped; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    engine.StartTasks(1);
    ASSERT_TRUE(loop.RunUntil([&] { return running.load(); }, 30000));
    engine.StopTasks();
    // Set only after StopTasks has returned. In the other order task 0 could leave its hook and
    // run to a normal end before the stop was requested.
    stopped = true;
    ASSERT_TRUE(RunBatch());

    const auto ends = recorder.Of(EngineEvent::kTerminate);
    ASSERT_EQ(ends.size(), 4u);
    std::set<int> tasks;
    // The order in which stopped tasks end is left open, so only the last place, the batch's -1,
    // is fixed.
    for (size_t i = 0; i < 3; ++i) {
        tasks.insert(ends[i].index);
        EXPECT_FALSE(ends[i].finished);
        EXPECT_FALSE(ends[i].exception) << ends[i].message;
        EXPECT_EQ(ends[i].message, "");
    }
    EXPECT_EQ(tasks, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(ends[3].index, -1);
    // The stopped task's output holds what was written, with a trailer.
    EXPECT_GT(fs::file_size(outputs[0]), 0u);
}

TEST_F(EngineRunTest, LibraryLinesOnAWorkerCarryItsTaskIndex) {
    for (int i = 0; i < 2; ++i) ASSERT_EQ(AddTask(), i);
    std::map<int, std::thread::id> progressThreads;
    // Kept so that the replacement handler can pass the figures on and progress is still recorded.
    auto record = engine.OnProgress;
    engine.OnProgress = [&](const ProgressFigures& figures) {
        progressThreads[figures.Index] = std::this_thread::get_id();
        // This piece has no newline, so it must be held back and joined with the next one. For
        // task 1 the recorded line reads "worker line of task 1".
        ff::av_log(nullptr, AV_LOG_INFO, "worker line of task ");
        ff::av_log(nullptr, AV_LOG_INFO, "%d\n", figures.Index);
        record(figures);
    };
    engine.StartTasks(2);
    ASSERT_TRUE(RunBatch());
    const auto lines = recorder.LogLines("worker line of task");
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        // The text carries the index from the progress figures and line.index the one the engine
        // attributed, so a line credited to the wrong task makes the two differ.
        EXPECT_EQ(line.message, "worker line of task " + std::to_string(line.index));
        EXPECT_NE(line.thread, std::this_thread::get_id());
    }
    ASSERT_EQ(progressThreads.size(), 2u);
    EXPECT_NE(progressThreads[0], progressThreads[1]);
}

TEST_F(EngineRunTest, ProgressReportsFramesSizeAndTheExpectedDuration) {
    ASSERT_EQ(AddTask([](TOutputOptions& o) { o.RecordingTime = 1000; }), 0);
    engine.StartTasks(0);
    ASSERT_TRUE(RunBatch());
    const auto progress = recorder.Of(EngineEvent::kProgress);
    ASSERT_FALSE(progress.empty());
    int lastFrames = 0;
    for (const auto& p : progress) {
        EXPECT_EQ(p.index, 0);
        // The expected duration is the recording time set above, in milliseconds, not the length
        // of the input.
        EXPECT_EQ(p.totalDuration, 1000);
        EXPECT_GE(p.frameNumber, lastFrames);
        EXPECT_GE(p.fps, 0);
        lastFrames = p.frameNumber;
        EXPECT_EQ(p.thread, std::this_thread::get_id());  // ran on the UI loop
    }
    const auto& last = progress.back();
    EXPECT_NEAR(last.frameNumber, 25, 2);  // one second at 25 fps
    EXPECT_NEAR(last.currentDuration, 1000, 100);
    // The comparison is exact, so the last report has to be made with the size of the completed
    // file.
    EXPECT_EQ(last.currentSize, static_cast<int64_t>(fs::file_size(outputs[0])));
    const auto ends = recorder.Of(EngineEvent::kTerminate);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].finished);
}

// Covers both ways out of a pause: resuming lets the tasks finish, and stopping ends a paused task
// without a resume.
TEST_F(EngineRunTest, PausedTasksResumeOrStop) {
    ASSERT_EQ(AddTask(), 0);
    ASSERT_EQ(AddTask(), 1);
    engine.StartTasks(2);
    engine.PauseTasks();
    engine.ResumeTasks();
    ASSERT_TRUE(RunBatch());
    for (const auto& end : recorder.Of(EngineEvent::kTerminate))
        EXPECT_TRUE(end.finished) << end.index;

    engine.ClearTasks();
    // A new recorder is needed because the first already holds a -1, so RunBatch would take the
    // second batch for ended. Attaching it replaces the engine's handlers. Indices start at 0
    // again after ClearTasks.
    test::EventRecorder second;
    second.Attach(engine);
    ASSERT_EQ(AddTask(), 0);
    engine.StartTasks(1);
    engine.PauseTasks();
    engine.StopTasks();
    ASSERT_TRUE(loop.RunUntil([&] { return second.BatchEnded(); }, 30000));
    EXPECT_EQ(second.TerminatedIndices(), (std::vector<int>{0, -1}));
}

TEST_F(EngineRunTest, ClearTasksWhileTasksRunWaitsForThemQuietly) {
    for (int i = 0; i < 2; ++i) ASSERT_EQ(AddTask(), i);
    engine.StartTasks(2);
    engine.ClearTasks();
    EXPECT_EQ(engine.TaskCount(), 0);
    // Gives anything still posted to the loop a chance to run before the absence of terminations
    // is checked, the batch's own end included.
    loop.RunFor(100);
    // Removed tasks report nothing: their indices would name other tasks now.
    EXPECT_TRUE(recorder.Of(EngineEvent::kTerminate).empty());
}

}  // namespace
}  // namespace vellasto

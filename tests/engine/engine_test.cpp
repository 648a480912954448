// The engine's operations, failures and events without a conversion run: tasks whose start
// fails report through the same termination path as finished ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "codecs/ffmpeg_includes.h"
#include "engine/ffmpeg_engine.h"
#include "tests/engine/engine_test_support.h"

namespace vellasto {
namespace {

using test::EngineEvent;
using test::EngineTest;

// The message expected when a task is started without a SetOutputFile call. Several tests below
// use this as a cheap way to make a start fail.
constexpr const char* kNoOutput = "Must supply at least one output file";

// A library object with a class of its own, so that library lines carry a "[tester @ ...]"
// prefix.
const char* TesterName(void*) {
    // The library calls this through item_name to get the name it puts in front of a line.
    return "tester";
}
// av_log treats its context as a pointer to a struct whose first member points to an AVClass, so
// this member must stay first.
struct TesterObject {
    const AVClass* avClass;
};
const AVClass* TesterClass() {
    // Static, so that each call returns the same address. Logged objects keep the pointer, and a
    // test below prints that address into the prefix it expects.
    static AVClass avClass = [] {
        AVClass c{};
        c.class_name = "tester";
        c.item_name = &TesterName;
        c.version = LIBAVUTIL_VERSION_INT;
        return c;
    }();
    return &avClass;
}

TEST_F(EngineTest, PropertiesAndTheirLimits) {
    EXPECT_EQ(engine.Version(), "2.0b");
    EXPECT_EQ(engine.ProgressInterval(), 500);
    // A value below the limit is raised and not refused: 50 becomes 100, while 250 is kept as
    // given.
    engine.SetProgressInterval(50);
    EXPECT_EQ(engine.ProgressInterval(), 100);
    engine.SetProgressInterval(250);
    EXPECT_EQ(engine.ProgressInterval(), 250);
    EXPECT_EQ(engine.ThreadPriority(), TConvertPriority::normal);

    EXPECT_EQ(engine.LogLevel(), llInfo);
    engine.SetLogLevel(llError);
    // One setting drives two scales, the codec's own number and the library's level: llError gives
    // 0 and AV_LOG_ERROR, llQuiet gives -1 and AV_LOG_QUIET.
    EXPECT_EQ(CodecLogLevel(), 0);
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_ERROR);
    engine.SetLogLevel(llQuiet);
    EXPECT_EQ(CodecLogLevel(), -1);
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_QUIET);
    // The library's level is global to the process, so it does not go away with this test's
    // engine.
    engine.SetLogLevel(llInfo);
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_INFO);
}

TEST_F(EngineTest, AddInputFileOfAMissingFileLeavesNoTask) {
    const std::string missing = test::TempDir("missing") + "/no-such-file.rm";
    EXPECT_EQ(engine.AddInputFile(missing), -1);
    EXPECT_EQ(engine.LastError(), missing + ": no such file or directory");
    EXPECT_EQ(engine.TaskCount(), 0);
}

// The record passed by pointer is both input and output: an empty FileName is filled with the
// path, a name already there is left alone.
TEST_F(EngineTest, AddInputFileFillsAnEmptyRecordNameAndRefusesABadRecord) {
    const std::string input = test::SmallRmVideo();
    TInputOptions options;
    InitInputOptions(options);
    EXPECT_EQ(engine.AddInputFile(input, &options), 0);
    EXPECT_EQ(options.FileName, input);
    EXPECT_EQ(engine.Tasks()[0].FInputOptions.FileName, input);
    EXPECT_EQ(engine.Tasks()[0].FIndex, 0);

    // "kept" is no path to a file, yet the task is added: the path comes from the first argument,
    // and the record's name is not required to match it.
    options.FileName = "kept";
    EXPECT_EQ(engine.AddInputFile(input, &options), 1);
    EXPECT_EQ(options.FileName, "kept");

    options.FileFormat = "no-such-format";
    EXPECT_EQ(engine.AddInputFile(input, &options), -1);
    EXPECT_EQ(engine.LastError(), "Unknown input format: no-such-format");
    // The refused third call leaves the two earlier tasks in place and adds nothing.
    EXPECT_EQ(engine.TaskCount(), 2);
}

TEST_F(EngineTest, SetOutputFileReportsRefusedOptionsAndBadIndices) {
    const int index = engine.AddInputFile(test::SmallRmVideo());
    ASSERT_EQ(index, 0) << engine.LastError();
    const std::string output = test::TempDir("odd") + "/out.avi";
    TOutputOptions options;
    InitOutputOptions(options);
    // The width 175 is odd, which is what gets the size refused.
    options.FrameSize = "175x144";
    EXPECT_FALSE(engine.SetOutputFile(index, output, &options));
    EXPECT_EQ(engine.LastError(), "Frame size must be a multiple of 2");
    // The name is filled in even though the options are refused, but no file may appear on disk.
    EXPECT_EQ(options.FileName, output);
    EXPECT_FALSE(std::filesystem::exists(output));

    // An index without a task is a caller's error and throws, unlike refused options, which return
    // false and set LastError.
    EXPECT_THROW(engine.SetOutputFile(5, output, &options), std::out_of_range);
    EXPECT_THROW(engine.RemoveTask(-1), std::out_of_range);

    // The call works without a record too. Only the path is looked for in the message, so its
    // other wording may change.
    EXPECT_FALSE(engine.SetOutputFile(index, "/no-such-folder/out.avi"));
    EXPECT_NE(engine.LastError().find("/no-such-folder/out.avi"), std::string::npos)
        << engine.LastError();
}

// The names serve as labels to follow the tasks. Removing index 1 from a, b, c moves c from 2 to
// 1, and its stored FIndex must follow, because events name tasks by index.
TEST_F(EngineTest, RemoveTaskMovesTheLaterTasksUp) {
    const std::string input = test::SmallRmVideo();
    TInputOptions options;
    for (const char* name : {"a", "b", "c"}) {
        InitInputOptions(options);
        options.FileName = name;
        ASSERT_GE(engine.AddInputFile(input, &options), 0) << engine.LastError();
    }
    engine.RemoveTask(1);
    ASSERT_EQ(engine.TaskCount(), 2);
    EXPECT_EQ(engine.Tasks()[1].FInputOptions.FileName, "c");
    EXPECT_EQ(engine.Tasks()[1].FIndex, 1);
    engine.ClearTasks();
    EXPECT_EQ(engine.TaskCount(), 0);
    EXPECT_EQ(engine.LastError(), "");
}

// No task has an output, so every start fails. A failure must not hold up the batch: the next task
// is still tried, and the batch end follows the last one.
TEST_F(EngineTest, FailedStartsEndEachTaskThenTheBatch) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(engine.AddInputFile(test::SmallRmVideo()), i) << engine.LastError();
    engine.StartTasks(1);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(recorder.TerminatedIndices(), (std::vector<int>{0, 1, 2, -1}));
    for (const auto& end : recorder.Of(EngineEvent::kTerminate)) {
        if (end.index < 0) {
            // The batch reports itself finished without an exception even though each of its tasks
            // failed.
            EXPECT_TRUE(end.finished);
            EXPECT_FALSE(end.exception);
            EXPECT_EQ(end.message, "");
        } else {
            EXPECT_FALSE(end.finished);
            EXPECT_TRUE(end.exception);
            EXPECT_EQ(end.message, kNoOutput);
        }
    }
    // Each error is logged (as llQuiet) before its task's termination.
    const auto events = recorder.Events();
    for (int i = 0; i < 3; ++i) {
        auto log = std::find_if(events.begin(), events.end(), [&](const EngineEvent& e) {
            return e.kind == EngineEvent::kLog && e.index == i && e.message == kNoOutput;
        });
        auto end = std::find_if(events.begin(), events.end(), [&](const EngineEvent& e) {
            return e.kind == EngineEvent::kTerminate && e.index == i;
        });
        // If no log line was found, the iterator could not be read, so this must be an ASSERT. The
        // termination needs no such check, as the list of indices above has already shown one per
        // task.
        ASSERT_NE(log, events.end());
        EXPECT_EQ(log->level, llQuiet);
        EXPECT_LT(log - events.begin(), end - events.begin());
    }
}

// StartTasks(0) only schedules work on the dispatcher. Tasks start, fail and report when RunBatch
// runs the loop, hence all on the test's own thread.
TEST_F(EngineTest, WithoutConcurrencyTasksStartFromTheUiLoop) {
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(engine.AddInputFile(test::SmallRmVideo()), i) << engine.LastError();
    engine.StartTasks(0);
    EXPECT_TRUE(recorder.Of(EngineEvent::kTerminate).empty());  // nothing starts in here
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(recorder.TerminatedIndices(), (std::vector<int>{0, 1, -1}));
    for (const auto& end : recorder.Of(EngineEvent::kTerminate))
        EXPECT_EQ(end.thread, std::this_thread::get_id());
}

TEST_F(EngineTest, StopBeforeTheTimedStartEndsEveryTaskUnfinished) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(engine.AddInputFile(test::SmallRmVideo()), i) << engine.LastError();
    engine.StartTasks(0);
    // The loop has not run since StartTasks, so no task can have begun when the stop arrives.
    engine.StopTasks();
    ASSERT_TRUE(RunBatch());
    const auto ends = recorder.Of(EngineEvent::kTerminate);
    ASSERT_EQ(ends.size(), 4u);
    std::vector<int> tasks;
    for (size_t i = 0; i < 3; ++i) {
        tasks.push_back(ends[i].index);
        EXPECT_FALSE(ends[i].finished);
        EXPECT_FALSE(ends[i].exception);
        EXPECT_EQ(ends[i].message, "");
        EXPECT_NE(ends[i].thread, std::this_thread::get_id());  // from helper threads
    }
    // Helper threads may report in any order, so the indices are sorted before the comparison.
    // Only the batch end has a fixed place, after all of them.
    std::sort(tasks.begin(), tasks.end());
    EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ends[3].index, -1);
    // The stopped start timers do nothing when they come due.
    loop.RunFor(250);
    // Still three tasks and one batch end: a start timer that took effect would have added another
    // termination.
    EXPECT_EQ(recorder.Of(EngineEvent::kTerminate).size(), 4u);
}

TEST_F(EngineTest, LibraryLinesAreAttributedToTheTaskOnTheirThreadAndJoined) {
    ASSERT_EQ(engine.AddInputFile(test::SmallRmVideo()), 0) << engine.LastError();
    TesterObject object{TesterClass()};
    // The recorder's handler is kept and called after the lines are logged, so terminations are
    // still recorded and RunBatch can see the end.
    auto loggingHandler = engine.OnTerminate;
    // The task runs on this (UI) thread; while its termination is reported the thread is
    // still bound to it.
    engine.OnTerminate = [&](int index, bool finished, bool exception, const std::string& m) {
        // The batch end calls this handler too, with -1. Logging only for task 0 keeps the
        // expected count at one line.
        if (index == 0) {
            ff::av_log(&object, AV_LOG_INFO, "first piece, ");
            ff::av_log(&object, AV_LOG_INFO, "second piece %d\n", 2);
        }
        loggingHandler(index, finished, exception, m);
    };
    engine.StartTasks(0);
    ASSERT_TRUE(RunBatch());

    const auto lines = recorder.LogLines("first piece");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].index, 0);
    EXPECT_EQ(lines[0].level, llInfo);
    char prefix[64];
    // The address is that of the class, not of the object, in upper-case hexadecimal padded to
    // eight digits: 0x1A2B3C would give "[tester @ 001A2B3C]". The text follows with no space
    // between.
    std::snprintf(prefix, sizeof prefix, "[tester @ %08jX]",
                  static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(TesterClass())));
    EXPECT_EQ(lines[0].message, std::string(prefix) + "first piece, second piece 2");

    // After the batch the UI thread belongs to no task.
    ff::av_log(nullptr, AV_LOG_ERROR, "after the batch\n");
    const auto after = recorder.LogLines("after the batch");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].index, -1);
    EXPECT_EQ(after[0].level, llError);
    EXPECT_EQ(after[0].message, "after the batch");
}

TEST_F(EngineTest, LibraryLinesReachEveryEngineAndRespectTheLogLevel) {
    // Declared outside the block because the second engine's handlers point to it and its lines
    // are read after that engine is gone.
    test::EventRecorder secondRecorder;
    {
        TFFmpegEngine second(loop);
        secondRecorder.Attach(second);
        ff::av_log(nullptr, AV_LOG_INFO, "to both engines\n");
        // Raises the limit for one line only. The message logged next is at info level, below
        // llError in importance, so it must not reach this engine's recorder.
        engine.SetLogLevel(llError);
        ff::av_log(nullptr, AV_LOG_INFO, "filtered out\n");
        engine.SetLogLevel(llInfo);
    }
    ff::av_log(nullptr, AV_LOG_INFO, "to the first engine only\n");
    EXPECT_EQ(recorder.LogLines("to both engines").size(), 1u);
    EXPECT_EQ(secondRecorder.LogLines("to both engines").size(), 1u);
    EXPECT_TRUE(recorder.LogLines("filtered out").empty());
    EXPECT_EQ(recorder.LogLines("first engine only").size(), 1u);
    EXPECT_TRUE(secondRecorder.LogLines("first engine only").empty());
}

// Each line is logged in two calls while other threads do the same, so an unfinished piece has to
// be kept per thread. With one shared buffer, the start from thread 2 could be closed by the end
// from thread 3.
TEST_F(EngineTest, PiecesLoggedOnManyThreadsAtOnceAreJoinedPerThread) {
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int n = 0; n < kLines; ++n) {
                ff::av_log(nullptr, AV_LOG_INFO, "piece-line %d/%d begins", t, n);
                ff::av_log(nullptr, AV_LOG_INFO, " and %d/%d ends\n", t, n);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Read straight after the join without running the loop, so lines have to be delivered within
    // the av_log call that completes them.
    const auto lines = recorder.LogLines("piece-line");
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const auto& line : lines) {
        int t1, n1, t2, n2;
        ASSERT_EQ(std::sscanf(line.message.c_str(), "piece-line %d/%d begins and %d/%d ends", &t1,
                              &n1, &t2, &n2),
                  4)
            << line.message;
        EXPECT_EQ(t1, t2);
        EXPECT_EQ(n1, n2);
        EXPECT_EQ(line.index, -1);
    }
}

TEST_F(EngineTest, ADestroyedEngineCancelsItsStartTimers) {
    test::EventRecorder otherRecorder;
    {
        TFFmpegEngine other(loop);
        otherRecorder.Attach(other);
        ASSERT_EQ(other.AddInputFile(test::SmallRmVideo()), 0) << other.LastError();
        other.StartTasks(0);
    }
    // The start timer would come due in this time. It refers to an engine that no longer exists,
    // so the destructor has to cancel it.
    loop.RunFor(250);
    EXPECT_TRUE(otherRecorder.Of(EngineEvent::kTerminate).empty());
}

}  // namespace
}  // namespace vellasto

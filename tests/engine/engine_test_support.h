// Shared pieces of the engine tests: an engine on a LoopDispatcher, an event recorder and
// helpers to log through the bound library.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codecs/codec_libraries.h"
#include "engine/ffmpeg_engine.h"
#include "engine/loop_dispatcher.h"
#include "tests/support/test_media.h"

namespace vellasto::test {

// One record serves all three kinds of event. Fields that a kind does not supply keep their
// defaults, so check kind before reading them.
struct EngineEvent {
    enum Kind { kLog, kProgress, kTerminate };
    Kind kind = kLog;
    int index = 0;
    std::thread::id thread;
    TLogLevel level = llQuiet;
    std::string message;
    bool finished = false;
    bool exception = false;
    int frameNumber = 0;
    int fps = 0;
    int currentDuration = 0;
    float quality = 0;
    int64_t currentSize = 0;
    int totalDuration = 0;
};

// Records the log, progress and termination events of one engine, from any thread.
class EventRecorder {
public:
    // Replaces any handlers the engine had. The lambdas hold a pointer to this recorder, so it
    // must outlive the engine's last event. A test that sets its own handler afterwards has to
    // call the recorder's one to keep the events recorded.
    void Attach(TCustomFFmpegEngine& engine) {
        engine.OnLog = [this](int index, TLogLevel level, const std::string& msg) {
            EngineEvent e;
            e.kind = EngineEvent::kLog;
            e.index = index;
            e.level = level;
            e.message = msg;
            Add(std::move(e));
        };
        engine.OnProgress = [this](const ProgressFigures& figures) {
            EngineEvent e;
            e.kind = EngineEvent::kProgress;
            e.index = figures.Index;
            e.frameNumber = figures.FrameNumber;
            e.fps = figures.FPS;
            e.currentDuration = figures.CurrentDuration;
            e.quality = figures.Quality;
            e.currentSize = figures.CurrentSize;
            e.totalDuration = figures.TotalOutputDuration;
            Add(std::move(e));
        };
        engine.OnTerminate = [this](int index, bool finished, bool exception,
                                    const std::string& msg) {
            EngineEvent e;
            e.kind = EngineEvent::kTerminate;
            e.index = index;
            e.finished = finished;
            e.exception = exception;
            e.message = msg;
            Add(std::move(e));
        };
    }

    // Returns a copy, so callers can go through the events without the lock while workers go on
    // adding.
    std::vector<EngineEvent> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<EngineEvent> Of(EngineEvent::Kind kind) const {
        std::vector<EngineEvent> selected;
        for (const auto& e : Events())
            if (e.kind == kind) selected.push_back(e);
        return selected;
    }
    // In the order reported, with the end of a batch as -1: three tasks run in turn give 0, 1, 2,
    // -1.
    std::vector<int> TerminatedIndices() const {
        std::vector<int> indices;
        for (const auto& e : Of(EngineEvent::kTerminate)) indices.push_back(e.index);
        return indices;
    }
    // Stays true once a batch has ended, since events are never removed. Waiting for a second
    // batch needs a new recorder.
    bool BatchEnded() const {
        const auto ends = TerminatedIndices();
        return std::find(ends.begin(), ends.end(), -1) != ends.end();
    }
    // Log lines of `index` that contain `part`.
    std::vector<EngineEvent> LogLines(const std::string& part) const {
        // Matches on the text alone, so lines of every task and those with index -1 are returned
        // together.
        std::vector<EngineEvent> lines;
        for (const auto& e : Of(EngineEvent::kLog))
            if (e.message.find(part) != std::string::npos) lines.push_back(e);
        return lines;
    }

private:
    void Add(EngineEvent e) {
        // The handlers call Add directly, so this is the thread that raised the event. Tests rely
        // on it to tell workers from the UI loop.
        e.thread = std::this_thread::get_id();
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<EngineEvent> events_;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        RequireCodecLibraries();
        ASSERT_TRUE(engine.LoadLibraries(DefaultCodecFolder(), true)) << engine.LastError();
        // Attached after the libraries are loaded, so what the engine logs while loading is not
        // recorded.
        recorder.Attach(engine);
    }
    // Runs the loop until the batch's final termination arrived.
    bool RunBatch(int timeoutMs = 60000) {
        // Running the loop is part of the work and not just a wait: tasks started with
        // StartTasks(0) run from it. False means the time ran out.
        return loop.RunUntil([&] { return recorder.BatchEnded(); }, timeoutMs);
    }

    // The engine goes first: its tasks may still report while it is destroyed.
    LoopDispatcher loop;
    EventRecorder recorder;
    // Members are destroyed in reverse order of declaration, so this must stay below the loop it
    // refers to and the recorder its handlers call.
    TFFmpegEngine engine{loop};
};

}  // namespace vellasto::test

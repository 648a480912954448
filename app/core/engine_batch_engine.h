// The engine component behind the driver's BatchEngine interface. The engine's event
// handlers are bound once, to forwarders that hand each event to the current receiver
// through a BatchEventsRelay, so the receiver can be changed while tasks run. The engine's
// list positions move up when a task is removed; the forwarders translate them into task
// numbers that stay put, as BatchEngine promises.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "app/core/batch_engine.h"
#include "app/core/batch_events_relay.h"
#include "engine/ffmpeg_engine.h"

namespace vellasto {

class EngineBatchEngine : public BatchEngine {
public:
    explicit EngineBatchEngine(TFFmpegEngine& engine);
    ~EngineBatchEngine() override;

    void SetEvents(BatchEngineEvents* events) override;
    void ClearTasks() override;
    int AddInputFile(const std::string& fileName, TInputOptions& options) override;
    bool SetOutputFile(int index, const std::string& fileName, TOutputOptions& options) override;
    void RemoveTask(int index) override;
    bool StartTasks(int concurrency) override;
    bool RunTask(int index) override;
    void StopTasks() override { engine_.StopTasks(); }
    void PauseTasks() override { engine_.PauseTasks(); }
    void ResumeTasks() override { engine_.ResumeTasks(); }
    std::string LastError() const override;

    TFFmpegEngine& Engine() { return engine_; }

private:
    // The task number of the engine's list position `position`, or -1. Called from the
    // engine's events, which hold the engine's lock, so the list cannot change meanwhile.
    int NumberAt(int position);
    // The engine's list position of task `number`; throws std::out_of_range for none.
    int PositionOf(int number);

    TFFmpegEngine& engine_;
    BatchEventsRelay relay_;
    std::string lastError_;  // a failure the engine did not record itself

    // Task numbers, both ways. Changed on the caller's thread, read by the events.
    std::mutex numbersLock_;
    std::unordered_map<const TFFmpeg*, int> numbers_;
    std::unordered_map<int, const TFFmpeg*> tasks_;
    int nextNumber_ = 0;
};

}  // namespace vellasto

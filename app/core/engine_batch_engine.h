// The engine component behind the driver's BatchEngine interface. The engine's event
// handlers are bound once, to forwarders that hand each event to the current receiver
// under a lock of their own, so the receiver can be changed while tasks run.
#pragma once

#include <mutex>
#include <string>

#include "app/core/batch_engine.h"
#include "engine/ffmpeg_engine.h"

namespace vellasto {

class EngineBatchEngine : public BatchEngine {
public:
    explicit EngineBatchEngine(TFFmpegEngine& engine);
    ~EngineBatchEngine() override;

    void SetEvents(BatchEngineEvents* events) override;
    void ClearTasks() override { engine_.ClearTasks(); }
    int AddInputFile(const std::string& fileName, TInputOptions& options) override;
    bool SetOutputFile(int index, const std::string& fileName, TOutputOptions& options) override;
    void RemoveTask(int index) override { engine_.RemoveTask(index); }
    bool StartTasks(int concurrency) override;
    void StopTasks() override { engine_.StopTasks(); }
    void PauseTasks() override { engine_.PauseTasks(); }
    void ResumeTasks() override { engine_.ResumeTasks(); }
    std::string LastError() const override;

    TFFmpegEngine& Engine() { return engine_; }

private:
    TFFmpegEngine& engine_;
    std::mutex eventsLock_;
    BatchEngineEvents* events_ = nullptr;
    std::string lastError_;  // a failure the engine did not record itself
};

}  // namespace vellasto

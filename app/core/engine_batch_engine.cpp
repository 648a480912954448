#include "app/core/engine_batch_engine.h"

#include <exception>

namespace vellasto {

EngineBatchEngine::EngineBatchEngine(TFFmpegEngine& engine) : engine_(engine) {
    engine_.OnProgress = [this](int index, int frameNumber, int fps, int currentDuration,
                                float quality, float bitRate, int64_t currentSize,
                                int totalOutputDuration) {
        std::lock_guard lock(eventsLock_);
        if (events_)
            events_->EngineProgress({index, frameNumber, fps, currentDuration, quality, bitRate,
                                     currentSize, totalOutputDuration});
    };
    engine_.OnTerminate = [this](int index, bool finished, bool exception,
                                 const std::string& message) {
        std::lock_guard lock(eventsLock_);
        if (events_) events_->EngineTerminate(index, finished, exception, message);
    };
    engine_.OnLog = [this](int index, TLogLevel level, const std::string& message) {
        std::lock_guard lock(eventsLock_);
        if (events_) events_->EngineLog(index, static_cast<int>(level), message);
    };
}

EngineBatchEngine::~EngineBatchEngine() {
    // Tasks still running would call into this object.
    engine_.ClearTasks();
    engine_.OnProgress = nullptr;
    engine_.OnTerminate = nullptr;
    engine_.OnLog = nullptr;
}

void EngineBatchEngine::SetEvents(BatchEngineEvents* events) {
    std::lock_guard lock(eventsLock_);
    events_ = events;
}

int EngineBatchEngine::AddInputFile(const std::string& fileName, TInputOptions& options) {
    lastError_.clear();
    try {
        return engine_.AddInputFile(fileName, &options);
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return -1;
    }
}

bool EngineBatchEngine::SetOutputFile(int index, const std::string& fileName,
                                      TOutputOptions& options) {
    lastError_.clear();
    try {
        return engine_.SetOutputFile(index, fileName, &options);
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return false;
    }
}

bool EngineBatchEngine::StartTasks(int concurrency) {
    try {
        engine_.StartTasks(concurrency);
        return true;
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return false;
    }
}

std::string EngineBatchEngine::LastError() const {
    return lastError_.empty() ? engine_.LastError() : lastError_;
}

}  // namespace vellasto

// The receiver of a batch engine's events, changeable while tasks run: each event is handed
// on under a lock of the relay's own, so once Set returns no call to the previous receiver is
// running or will start (as BatchEngine::SetEvents promises). Shared by the batch engines.
#pragma once

#include <mutex>
#include <string>

#include "app/core/batch_engine.h"

namespace vellasto {

class BatchEventsRelay {
public:
    void Set(BatchEngineEvents* events) {
        std::lock_guard lock(lock_);
        events_ = events;
    }

    void Progress(const ProgressFigures& figures) {
        std::lock_guard lock(lock_);
        if (events_) events_->EngineProgress(figures);
    }

    void Terminate(int index, bool finished, bool exception, const std::string& message) {
        std::lock_guard lock(lock_);
        if (events_) events_->EngineTerminate(index, finished, exception, message);
    }

    void Log(int index, int level, const std::string& message) {
        std::lock_guard lock(lock_);
        if (events_) events_->EngineLog(index, level, message);
    }

private:
    std::mutex lock_;
    BatchEngineEvents* events_ = nullptr;
};

}  // namespace vellasto

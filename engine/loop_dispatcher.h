// A UiDispatcher without a toolkit: posted work waits in a queue ordered by due time and
// runs on the thread that calls one of the Run functions (that thread is the "UI thread").
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "engine/ui_dispatcher.h"

namespace vellasto {

class LoopDispatcher : public UiDispatcher {
public:
    using Clock = std::chrono::steady_clock;

    void PostDelayed(int delayMs, std::function<void()> work) override;

    // Runs due work until `done` returns true (checked after every piece of work and at
    // least every 10 ms) or `timeoutMs` elapses; returns the last value of `done`.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs);
    // Runs work for `durationMs`, then returns.
    void RunFor(int durationMs);
    // Runs every piece of work that is due now, without waiting; returns how many ran.
    int RunPending();
    // Work posted and not yet run.
    int PendingCount() const;

private:
    // Takes the earliest due work when it is due by `until`; false when none is.
    bool TakeDue(Clock::time_point until, std::function<void()>* work);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Keyed by (due time, sequence) so that work due at the same time keeps its order.
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> queue_;
    uint64_t sequence_ = 0;
};

}  // namespace vellasto

/*
 * Queues work by due time under a mutex and runs it on the thread that calls a Run function. Work
 * is taken one piece at a time through TakeDue and called after the mutex is released, so it may
 * post more work. Posting wakes a waiting TakeDue, which then looks at the queue again.
 */
#include "engine/loop_dispatcher.h"

#include <algorithm>

namespace vellasto {

void LoopDispatcher::PostDelayed(int delayMs, std::function<void()> work) {
    const auto due = Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
    {
        std::lock_guard lock(mutex_);
        queue_.emplace(std::make_pair(due, sequence_++), std::move(work));
    }
    wake_.notify_all();
}

bool LoopDispatcher::TakeDue(Clock::time_point until, std::function<void()>* work) {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto now = Clock::now();
        // Tested before the time limit, so due work is taken even when `until` has already passed;
        // RunPending depends on this.
        if (!queue_.empty() && queue_.begin()->first.first <= now) {
            *work = std::move(queue_.begin()->second);
            queue_.erase(queue_.begin());
            return true;
        }
        if (now >= until) return false;
        auto wakeAt = until;
        if (!queue_.empty()) wakeAt = std::min(wakeAt, queue_.begin()->first.first);
        wake_.wait_until(lock, wakeAt);
    }
}

bool LoopDispatcher::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto now = Clock::now();
        if (now >= deadline) return done();
        // Poll `done` regularly: it usually watches state that other threads change.
        std::function<void()> work;
        if (TakeDue(std::min(deadline, now + std::chrono::milliseconds(10)), &work)) work();
    }
    return true;
}

void LoopDispatcher::RunFor(int durationMs) {
    RunUntil([] { return false; }, durationMs);
}

int LoopDispatcher::RunPending() {
    int count = 0;
    std::function<void()> work;
    // The limit is read anew each round, so work that keeps posting with delay 0 keeps this loop
    // going.
    while (TakeDue(Clock::now(), &work)) {
        work();
        ++count;
    }
    return count;
}

int LoopDispatcher::PendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

}  // namespace vellasto

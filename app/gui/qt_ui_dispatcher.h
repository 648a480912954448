// The engine's UiDispatcher on the Qt event loop. Work posted from any thread runs on the
// thread that created the dispatcher, in order of due time and, at equal times, of posting.
// While the dispatcher is held (a question that must not see the batch move on is open),
// due work waits and keeps its order; it runs once the last hold is released.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "engine/ui_dispatcher.h"

namespace vellasto {

class QtUiDispatcher : public QObject, public UiDispatcher {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    explicit QtUiDispatcher(QObject* parent = nullptr);
    ~QtUiDispatcher() override;

    void PostDelayed(int delayMs, std::function<void()> work) override;

    // UI thread only. Holds nest; work due meanwhile waits for the last Release.
    void Hold();
    void Release();
    bool Held() const { return holds_ > 0; }
    // Work posted and not yet run (any thread).
    int PendingCount() const;

    // Keeps the dispatcher held for a scope.
    class HoldScope {
    public:
        explicit HoldScope(QtUiDispatcher& dispatcher) : dispatcher_(dispatcher) {
            dispatcher_.Hold();
        }
        ~HoldScope() { dispatcher_.Release(); }
        HoldScope(const HoldScope&) = delete;
        HoldScope& operator=(const HoldScope&) = delete;

    private:
        QtUiDispatcher& dispatcher_;
    };

private:
    // Runs the work that is due, one piece at a time, then arms the timer for the next.
    void RunDue();
    void Reschedule();
    bool TakeDue(std::function<void()>* work);

    mutable std::mutex mutex_;
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> queue_;
    uint64_t sequence_ = 0;
    int holds_ = 0;
    QTimer timer_;
};

}  // namespace vellasto

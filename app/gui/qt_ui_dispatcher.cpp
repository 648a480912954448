#include "app/gui/qt_ui_dispatcher.h"

#include <QMetaObject>
#include <algorithm>

namespace vellasto {

QtUiDispatcher::QtUiDispatcher(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtUiDispatcher::RunDue);
}

QtUiDispatcher::~QtUiDispatcher() {
    std::lock_guard lock(mutex_);
    queue_.clear();
}

void QtUiDispatcher::PostDelayed(int delayMs, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        const auto due = Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
        queue_.emplace(std::make_pair(due, sequence_++), std::move(work));
    }
    // The timer belongs to the UI thread: it is armed there.
    QMetaObject::invokeMethod(this, &QtUiDispatcher::Reschedule, Qt::QueuedConnection);
}

void QtUiDispatcher::Hold() {
    ++holds_;
    timer_.stop();
}

void QtUiDispatcher::Release() {
    if (holds_ > 0 && --holds_ == 0) {
        // The held work runs after the code that released it has finished its step.
        QMetaObject::invokeMethod(this, &QtUiDispatcher::Reschedule, Qt::QueuedConnection);
    }
}

int QtUiDispatcher::PendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

bool QtUiDispatcher::TakeDue(std::function<void()>* work) {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || queue_.begin()->first.first > Clock::now()) return false;
    *work = std::move(queue_.begin()->second);
    queue_.erase(queue_.begin());
    return true;
}

void QtUiDispatcher::RunDue() {
    std::function<void()> work;
    // A piece of work may open a dialog (a nested event loop) that holds the dispatcher:
    // the hold is checked again before every piece.
    while (holds_ == 0 && TakeDue(&work)) {
        work();
        work = nullptr;
    }
    Reschedule();
}

void QtUiDispatcher::Reschedule() {
    if (holds_ > 0) return;
    Clock::time_point due;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            timer_.stop();
            return;
        }
        due = queue_.begin()->first.first;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    const int ms = static_cast<int>(std::clamp<long long>(wait, 0, 24 * 3600 * 1000));
    if (timer_.isActive() && timer_.remainingTime() <= ms) return;
    timer_.start(ms);
}

}  // namespace vellasto

// Time source of the player. The system clock in use; tests drive a manual one so that
// playback advances exactly as far as they say, however busy the machine is.
#pragma once

#include <atomic>
#include <cstdint>

namespace vellasto {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowUs() const = 0;
    // How long (real time) a thread waiting for `dueInUs` of this clock may sleep before it
    // must look again.
    virtual int64_t RealWaitUs(int64_t dueInUs) const = 0;
};

class SystemClock : public Clock {
public:
    int64_t NowUs() const override;
    int64_t RealWaitUs(int64_t dueInUs) const override { return dueInUs; }
};

// The process's system clock, shared by every player that is not given one.
Clock& DefaultClock();

// Stands still until Advance() moves it; waiters look again every millisecond.
class ManualClock : public Clock {
public:
    int64_t NowUs() const override { return now_.load(); }
    int64_t RealWaitUs(int64_t dueInUs) const override { return dueInUs < 1000 ? dueInUs : 1000; }
    void Advance(int64_t us) { now_.fetch_add(us); }

private:
    std::atomic<int64_t> now_{0};
};

}  // namespace vellasto

/*
 * Reads the monotonic steady clock in microseconds, so changes to the wall time do not disturb
 * playback.
 */
#include "preview/clock.h"

#include <chrono>

namespace vellasto {

int64_t SystemClock::NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Clock& DefaultClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace vellasto

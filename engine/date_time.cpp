#include "engine/date_time.h"

#include <cmath>
#include <ctime>
#include <initializer_list>

namespace vellasto {

int64_t LocalStandardOffsetSeconds() {
    tzset();
    const time_t now = std::time(nullptr);
    // Half a year apart, one of the two moments is outside daylight saving where it applies.
    for (const time_t moment : {now, now - 182 * 86400L, now + 182 * 86400L}) {
        struct tm local {};
        if (localtime_r(&moment, &local) && local.tm_isdst == 0) return local.tm_gmtoff;
    }
    return -timezone;
}

int64_t DateTimeToUnixSeconds(double value) {
    const double offsetDays = static_cast<double>(LocalStandardOffsetSeconds()) / 86400.0;
    const double seconds = std::nearbyint((value - kUnixDateDelta - offsetDays) * 86400.0);
    // Dates no calendar holds saturate instead of overflowing the conversion.
    constexpr double kLimit = 9.2e18;
    if (std::isnan(seconds)) return 0;
    if (seconds >= kLimit || seconds <= -kLimit)
        return seconds > 0 ? static_cast<int64_t>(kLimit) : -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(seconds);
}

}  // namespace vellasto

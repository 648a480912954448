// Date-times as the option records carry them: local time in days since 1899-12-30.
#pragma once

#include <cstdint>

namespace vellasto {

// Days from 1899-12-30 to 1970-01-01.
inline constexpr double kUnixDateDelta = 25569.0;

// Seconds since 1970-01-01 UTC of a local date-time, rounded to the nearest second (ties to
// even). The local offset is the time zone's standard offset; daylight saving is not applied.
int64_t DateTimeToUnixSeconds(double value);

// The machine's standard (not daylight-saving) offset from UTC, in seconds east.
int64_t LocalStandardOffsetSeconds();

}  // namespace vellasto

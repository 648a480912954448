/*
 * Turns millisecond times into the text beside the seek bar, cut to whole seconds.
 */
#include "app/gui/preview/play_time_text.h"

#include <algorithm>

namespace vellasto {
namespace {

constexpr int64_t kMsPerHour = 3600 * 1000;

}  // namespace

QString FormatPlayTime(int64_t ms, bool withHours) {
    // Whole seconds passed: the text never shows a second that has not been reached.
    const int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
    const QLatin1Char zero('0');
    if (!withHours) return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

QString PlayTimeText(int64_t positionMs, int64_t durationMs) {
    // The longer time picks the format for both halves: 5,000 of 3,600,000 ms gives "0:00:05 /
    // 1:00:00".
    const bool withHours = std::max(positionMs, durationMs) >= kMsPerHour;
    if (durationMs <= 0) return FormatPlayTime(positionMs, withHours);
    // A position past the end is shown as the total, so the left half never exceeds the right.
    return FormatPlayTime(std::min(positionMs, durationMs), withHours) + QStringLiteral(" / ") +
           FormatPlayTime(durationMs, withHours);
}

}  // namespace vellasto

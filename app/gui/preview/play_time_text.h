// The time shown beside the preview's seek bar: "0:42 / 3:15", with hours once the file
// lasts an hour or more ("0:00:42 / 1:03:15"), so that the text keeps its width.
#pragma once

#include <QString>
#include <cstdint>

namespace vellasto {

// "m:ss", or "h:mm:ss" when `withHours`; negative times count as 0.
QString FormatPlayTime(int64_t ms, bool withHours);

// Elapsed and total; only the elapsed time when the total is unknown (0 or less).
QString PlayTimeText(int64_t positionMs, int64_t durationMs);

}  // namespace vellasto

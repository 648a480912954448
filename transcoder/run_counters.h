// What one run has counted so far: bytes written by kind, pictures duplicated and dropped,
// the quantiser histogram of the progress line and when the packet loop started. The run
// owns them while it goes and hands them to the progress report; its task keeps the last
// run's counters once the run has ended.
#pragma once

#include <array>
#include <cstdint>

#include "transcoder/task_settings.h"

namespace vellasto {

struct TRunCounters {
    int64_t VideoSize = 0;  // bytes of encoded or copied picture packets
    int64_t AudioSize = 0;  // bytes of encoded or copied sound packets
    int64_t ExtraSize = 0;  // bytes of the encoders' global headers
    int FramesDup = 0;
    int FramesDrop = 0;
    int64_t TimerStart = 0;  // av_gettime() when the packet loop started
    std::array<int, kQpHistogramSize> QpHistogram{};
};

}  // namespace vellasto

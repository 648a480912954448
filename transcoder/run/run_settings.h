// The settings a run reads, copied from its task when the run starts: the run works from
// one consistent set, and nothing it does writes back into the task's settings.
#pragma once

#include <cstdint>

#include "transcoder/custom_ffmpeg.h"

namespace vellasto {

struct TRunSettings : TTaskSettings {
    explicit TRunSettings(const TCustomFFmpeg& task)
        : TTaskSettings(task), ReportInterval(task.FReportInterval) {}

    int64_t ReportInterval;  // microseconds between progress reports
};

}  // namespace vellasto

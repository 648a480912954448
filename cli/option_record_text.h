// The output record as lines of Field=value (kept with the core, where the completion record
// uses it too).
#pragma once

#include "app/core/option_record_text.h"

namespace vellasto::cli {

using vellasto::OptionRecordLines;

// One line of --dry-run: "INPUT -> OUTPUT: video codec, size, frame rate and bitrate;
// audio codec, sampling rate, channels and bitrate" (the video part only when there is
// video).
std::string DryRunLine(const std::string& input, const std::string& output,
                       const TOutputOptions& options);

}  // namespace vellasto::cli

// The output record as lines of Field=value, in the record's field order.
#pragma once

#include <string>
#include <vector>

#include "engine/option_records/option_records.h"

namespace vellasto::cli {

std::vector<std::string> OptionRecordLines(const TOutputOptions& options);

// One line of --dry-run: "INPUT -> OUTPUT: video codec, size, frame rate and bitrate;
// audio codec, sampling rate, channels and bitrate" (the video part only when there is
// video).
std::string DryRunLine(const std::string& input, const std::string& output,
                       const TOutputOptions& options);

}  // namespace vellasto::cli

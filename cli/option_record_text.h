// The output record as lines of Field=value, in the record's field order.
#pragma once

#include <string>
#include <vector>

#include "engine/option_records/option_records.h"

namespace vellasto::cli {

std::vector<std::string> OptionRecordLines(const TOutputOptions& options);

}  // namespace vellasto::cli

// The output record as lines of Field=value, in the record's field order.
#pragma once

#include <string>
#include <vector>

#include "engine/option_records/option_records.h"

namespace vellasto {

std::vector<std::string> OptionRecordLines(const TOutputOptions& options);

// A digest of every setting of the record but the file name: equal settings, equal digests.
std::string OutputSettingsDigest(const TOutputOptions& options);

}  // namespace vellasto

// The output record as lines of Field=value (kept with the core, where the completion record
// uses it too).
#pragma once

#include "app/core/option_record_text.h"

namespace vellasto::cli {

using vellasto::OptionRecordLines;

}  // namespace vellasto::cli

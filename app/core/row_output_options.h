// The output record of one list row: the format's rule, the frame rate, the volume, the
// aspect ratio and the length limit, exactly as the batch driver gives them to the engine.
#pragma once

#include <cstdint>

#include "app/core/batch_engine.h"
#include "app/core/file_list.h"
#include "engine/option_records/option_records.h"

namespace vellasto {

// Throws what the format's rule throws (a setting it cannot read).
TOutputOptions BuildRowOutputOptions(const OutputFormatChoice& format, const FileRow& row,
                                     int32_t outputVolume);

}  // namespace vellasto

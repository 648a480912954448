// Quality presets: for every catalogue format, the video and audio bitrate of each of the five
// quality levels ("Highest" to "Lowest"). Values are decimal kbit/s, or bit/s for the AMR rows.
// Today's formats encode video at a constant quality: their video values are whole items of
// the bitrate list ("CRF 23"); the lossless ones have no levels (empty values).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "profiles/output_formats.h"

namespace vellasto {

inline constexpr std::size_t kQualityLevelCount = 5;

struct Quality {
    std::string_view Name;  // the lookup key, as the catalogue name (one row differs)
    std::string_view Ext;
    std::array<std::string_view, kQualityLevelCount> VideoRates;
    std::array<std::string_view, kQualityLevelCount> AudioRates;
    int32_t Kind;
};

extern const std::array<Quality, kOutputFormatCount> QualityPresets;

// The row whose Name equals the text exactly, or nullptr.
const Quality* FindQualityPreset(std::string_view name);

}  // namespace vellasto

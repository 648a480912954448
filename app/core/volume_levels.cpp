/*
 * Turns a track-bar position into its table row, which holds the label and engine volume.
 */
#include "app/core/volume_levels.h"

#include <algorithm>

namespace vellasto {

// Positions 0, 5 and 10 deliberately give 1, 255 and 600 rather than 0, 256 and 500.
const std::array<VolumeLevel, 11> kVolumeLevels = {{
    {"0%", 1},
    {"20%", 50},
    {"40%", 100},
    {"60%", 150},
    {"80%", 200},
    {"100%", 255},
    {"120%", 300},
    {"140%", 350},
    {"160%", 400},
    {"180%", 450},
    {"200%", 600},
}};

const VolumeLevel& VolumeLevelAt(int position) {
    // Clamped before the cast, so -3 reads row 0 and 14 reads row 10.
    return kVolumeLevels[static_cast<size_t>(
        std::clamp(position, kVolumePositionMin, kVolumePositionMax))];
}

}  // namespace vellasto

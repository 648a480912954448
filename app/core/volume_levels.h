// The volume track bar: positions 0 to 10, each with its percentage label and the engine
// volume value the driver puts into the output record (256 would leave the volume as it is).
#pragma once

#include <array>
#include <cstdint>

namespace vellasto {

struct VolumeLevel {
    const char* Label;     // LabelVolume
    int32_t OutputVolume;  // AudioVolume of the output record
};

inline constexpr int kVolumePositionMin = 0;
inline constexpr int kVolumePositionMax = 10;
inline constexpr int kVolumePositionDefault = 5;
// The engine volume that leaves the samples as they are.
inline constexpr int32_t kUnchangedVolume = 256;

extern const std::array<VolumeLevel, 11> kVolumeLevels;

// The level of a track-bar position; positions outside 0..10 are clamped.
const VolumeLevel& VolumeLevelAt(int position);

}  // namespace vellasto

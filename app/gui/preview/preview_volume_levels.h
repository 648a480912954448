// The three levels of the Volume button's pop-up menu on the player's linear scale.
#pragma once

#include <array>

namespace vellasto {

enum class SpeakerPicture { spkMute, spkHalf, spkFull };

struct PreviewVolumeLevel {
    const char* Caption;     // menu item
    int ValueAskedFor;       // handed to the player, which clamps to its range
    SpeakerPicture Picture;  // the Volume button's picture once chosen
};

extern const std::array<PreviewVolumeLevel, 3> kPreviewVolumeLevels;

}  // namespace vellasto

/*
 * Holds the volume menu's table; its order gives the index that SetVolumeLevel takes.
 */
#include "app/gui/preview/preview_volume_levels.h"

namespace vellasto {

const std::array<PreviewVolumeLevel, 3> kPreviewVolumeLevels = {{
    {"Mute", 10, SpeakerPicture::spkMute},  // nearly silent, not 0
    {"Half Volume", 6000, SpeakerPicture::spkHalf},
    {"Full Volume", 20000, SpeakerPicture::spkFull},
}};

}  // namespace vellasto

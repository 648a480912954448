#include "profiles/modern_formats.h"

#include "profiles/user_formats.h"

namespace vellasto {

// H.264: x264's "medium" preset at High profile; x264 picks the lowest level the picture size
// and rate allow. VP9: "good" quality at cpu-used 4 with row threading. AV1: SVT-AV1 preset 9,
// the slowest that encodes 640x480 faster than real time on one core here (bench/README).
// FFV1: version 3 with a CRC in every slice, so damage to an archive copy is found.
const std::array<ModernFormat, kModernFormatCount> ModernFormats{{
    {"MP4 - H.264 / AAC (any device)", "mp4", "libx264", "aac", "",
     "preset=medium\nprofile=high\nmovflags=+faststart", false},
    {"MP4 - H.265 / AAC (smaller)", "mp4", "libx265", "aac", "hvc1",
     "preset=medium\nmovflags=+faststart", false},
    {"WebM - AV1 / Opus", "webm", "libsvtav1", "libopus", "", "preset=9", false},
    {"WebM - VP9 / Opus", "webm", "libvpx-vp9", "libopus", "",
     "b=0\ndeadline=good\ncpu-used=4\nrow-mt=1", false},
    {"MKV - Lossless archive (FFV1 + FLAC)", "matroska", "ffv1", "flac", "", "level=3\nslicecrc=1",
     true},
    {"FLAC - Free Lossless Audio", "flac", "", "flac", "", "", false},
    {"Opus - Audio", "opus", "", "libopus", "", "", false},
}};

const ModernFormat* FindModernFormat(std::string_view name) {
    for (const ModernFormat& row : ModernFormats) {
        if (row.Name == name) {
            return &row;
        }
    }
    const UserFormat* user = FindUserFormat(name);
    return user != nullptr ? &user->Encoders : nullptr;
}

}  // namespace vellasto

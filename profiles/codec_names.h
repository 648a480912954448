// Codec items of the settings combos and the encoder names the engine is given for them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vellasto {

struct CodecNameMapping {
    std::string_view Item;    // the combo item in lower case
    std::string_view Engine;  // the engine's encoder name
};

// Items not listed pass on in lower case ("MPEG1VIDEO" becomes "mpeg1video").
inline constexpr std::array<CodecNameMapping, 2> VideoCodecNames{{
    {"h264", "libx264"},
    {"xvid", "libxvid"},
}};

inline constexpr std::array<CodecNameMapping, 4> AudioCodecNames{{
    {"mpeg4aac", "libfaac"},
    {"aac", "libfaac"},
    {"mp3", "libmp3lame"},
    {"amr_nb", "libamr_nb"},
}};

// Encoder name for a combo item, compared in lower case; empty item, empty name.
std::string EngineVideoCodecName(std::string_view item);
std::string EngineAudioCodecName(std::string_view item);

}  // namespace vellasto

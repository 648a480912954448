// The output format catalogue: every format the program knows how to write, with the settings
// set its choice fills and the rule that turns the chosen settings into output options.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vellasto {

// Which settings set (see settings_sets.h) a catalogue row fills when chosen.
enum class SettingsSetId {
    None,
    ThreeGp,
    Ipod,
    IpodTouch,
    Iphone,
    AppleTv,
    AppleTvH264,
    Avi,
    Mov,
    Mp4,
    Wmv,
    Mpeg,
    Asf,
    Rm,
    Swf,
    Flv,
    Vcd,
    Svcd,
    Dvd,
    Aac,
    Au,
    M4a,
    MpegAudio,
    Ogg,
    Ra,
    Wav,
    Wma,
    BlackBerryAmr,
    ZuneMpeg4,
    ZuneWmv,
    ZuneAvc,
    Psp,
    Ps3,
    Ps3Hd720,
    Ps3Hd1080,
    ArchosAv500,
    ArchosAv700,
    ZenVision,
    Iriver,
    BlackBerryMpeg4,
    BlackBerryAvi,
    BlackBerry3gp,
    // Today's formats, after the catalogue (see modern_formats.h).
    H264Mp4,
    H265Mp4,
    Av1Webm,
    Vp9Webm,
    LosslessMkv,
    Flac,
    Opus,
    // A format of one's own; the variant is its name (see user_formats.h).
    User,
};

// Which rule turns the settings into output options (see option_rules.h).
enum class OptionRule { None, Generic, AmrPhone, AacDevice, Modern };

// One catalogue row. Name is what the user sees and the key of every lookup; Ext is the
// output file's extension, upper case without the dot; Kind equals the row's position.
struct TheAVCodec {
    std::string_view Name;
    std::string_view Ext;
    int32_t Kind;
    SettingsSetId Settings;
    std::string_view Variant;  // variant text handed to the settings set
    OptionRule Rule;
};

// The first 75 rows are the catalogue proper, whose kinds stored settings may hold; today's
// formats follow it.
inline constexpr std::size_t kCatalogueFormatCount = 75;
inline constexpr std::size_t kOutputFormatCount = 82;

extern const std::array<TheAVCodec, kOutputFormatCount> OutputFormats;

// The row whose Name equals the text exactly (case-sensitive), or nullptr.
const TheAVCodec* FindOutputFormat(std::string_view name);

}  // namespace vellasto

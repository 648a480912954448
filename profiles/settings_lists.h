// Named item lists shared by several settings sets. Texts are compared whole, blanks
// included: "384  Kbps" and "8000  Hz" (two blanks) are items of their own.
#pragma once

#include <array>
#include <string_view>

namespace vellasto {

inline constexpr std::array<std::string_view, 13> StandardAudioBitrates{
    "32 Kbps",  "40 Kbps",  "48 Kbps",  "64 Kbps",  "80 Kbps",  "96 Kbps",  "112 Kbps",
    "128 Kbps", "160 Kbps", "192 Kbps", "224 Kbps", "256 Kbps", "320 Kbps",
};

inline constexpr std::array<std::string_view, 8> StandardSampleRates{
    "8000 Hz", "16000 Hz", "22050 Hz", "32000 Hz", "44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz",
};

// The variant some sets write, whose first item has two blanks; it reads as the same rate.
inline constexpr std::array<std::string_view, 8> StandardSampleRatesSpaced{
    "8000  Hz", "16000 Hz", "22050 Hz", "32000 Hz", "44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz",
};

inline constexpr std::array<std::string_view, 7> StandardFrameRates{
    "Auto", "14.985 fps", "15.0 fps", "23.975 fps", "25.0 fps", "29.97 fps", "30.0 fps",
};

inline constexpr std::array<std::string_view, 7> DiscFrameRates{
    "23.976 fps [NTSC]", "24 fps", "25 fps [PAL]", "29.97 fps [NTSC]",
    "30.0 fps",          "50 fps", "59.94 fps",
};

inline constexpr std::array<std::string_view, 23> FullVideoSizes{
    "Original Video Size", "128 x 96 (SQCIF)", "160 x 120 (QQVGA)", "176 x 120", "176 x 144 (QCIF)",
    "192 x 144",           "208 x 176",        "220 x 176",         "240 x 180", "320 x 200",
    "320 x 240 (QVGA)",    "352 x 240",        "352 x 288 (CIF)",   "480 x 272", "480 x 360",
    "480 x 480",           "480 x 576",        "624 x 352",         "640 x 352", "640 x 480",
    "704 x 576 (4CIF)",    "720 x 480",        "720 x 576",
};

inline constexpr std::array<std::string_view, 13> GeneralVideoBitrates{
    "192 Kbps",  "200 Kbps",  "216 Kbps",  "384 Kbps",  "512 Kbps",  "640 Kbps",  "768 Kbps",
    "1000 Kbps", "1200 Kbps", "1500 Kbps", "1600 Kbps", "2000 Kbps", "2500 Kbps",
};

inline constexpr std::array<std::string_view, 13> AviVideoBitrates{
    "192 Kbps", "200 Kbps", "216 Kbps",  "256 Kbps",  "384 Kbps",  "512 Kbps",  "640 Kbps",
    "768 Kbps", "800 Kbps", "1000 Kbps", "1200 Kbps", "1500 Kbps", "2500 Kbps",
};

inline constexpr std::array<std::string_view, 5> DeviceVideoBitrates{
    "512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "2500 Kbps",
};

inline constexpr std::array<std::string_view, 8> AmrBitrates{
    "4750 bps", "5150 bps", "5900 bps",  "6700 bps",
    "7400 bps", "7950 bps", "10200 bps", "12200 bps",
};

inline constexpr std::array<std::string_view, 8> DiscVideoSizes{
    "128 x 96 (SQCIF)", "176 x 144 (QCIF)", "352 x 240", "352 x 288 (CIF)",
    "480 x 272",        "480 x 480",        "640 x 480", "704 x 576 (4CIF)",
};

inline constexpr std::array<std::string_view, 10> FlashVideoSizes{
    "Original Video Size", "128 x 96 (SQCIF)", "160 x 120 (QQVGA)", "176 x 144 (QCIF)",
    "320 x 240 (QVGA)",    "352 x 240",        "352 x 288 (CIF)",   "480 x 272",
    "640 x 480",           "704 x 576 (4CIF)",
};

inline constexpr std::array<std::string_view, 12> FlashFrameRates{
    "Auto",   "8 fps",      "10 fps",   "12 fps",    "14.985 fps", "15.0 fps",
    "20 fps", "23.975 fps", "25.0 fps", "29.97 fps", "30.0 fps",   "60 fps",
};

// Fixed lists of the main window: channels, aspect ratio (the second item has no closing
// bracket), letterbox and the five quality levels.
inline constexpr std::array<std::string_view, 2> AudioChannelItems{"Stereo", "Mono"};
// Today's formats refill the channel list with the source's own channels first (a 5.1 source
// stays 5.1); the other formats put the fixed list back.
inline constexpr std::array<std::string_view, 3> SourceChannelItems{"Original", "Stereo", "Mono"};
inline constexpr std::array<std::string_view, 3> AspectRatioItems{"Original", "4:3 (Standard)",
                                                                  "16:9 (Wide Screen)"};
inline constexpr std::array<std::string_view, 2> LetterBoxItems{"None", "LetterBox"};
inline constexpr std::array<std::string_view, 5> QualityLevelItems{"Highest", "Higher", "Normal",
                                                                   "Lower", "Lowest"};

}  // namespace vellasto

// The lines of the output format drop-down list: 44 catalogue names in five groups split by
// separator lines, then today's formats in a group of their own. The item index of a choice is
// what the settings store keeps, so the order (separators included) must never change; new
// lines only ever go at the end.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vellasto {

// 14 blanks followed by 41 hyphens.
inline constexpr std::string_view SeparatorLine =
    "              -----------------------------------------";

inline constexpr std::size_t kFormatListLineCount = 56;
// Lines of the catalogue's five groups, before today's formats.
inline constexpr std::size_t kCatalogueListLineCount = 48;

extern const std::array<std::string_view, kFormatListLineCount> FormatListLines;

// Formats for which the window disables its video quality, size and frame-rate combos.
inline constexpr std::array<std::string_view, 11> AudioOnlyListFormats{
    "AU - SUN Audio (*.au)",
    "M4A - Mpeg4 Audio File (*.m4a)",
    "OGG - Ogg Vorbis Audio (*.ogg)",
    "RA - Real Audio (*.ra)",
    "WAV - Waveform Audio (*.wav)",
    "WMA - Windows Media Audio (*.wma)",
    "MP2 - Mpeg Layer2 Audio (*.mp2)",
    "AAC - Advance Audio Coding (*.aac)",
    "MP3 - Mpeg Layer3 Audio (*.mp3)",
    "FLAC - Free Lossless Audio",
    "Opus - Audio",
};

// The lines the format list shows: FormatListLines, then, when there are formats of one's own
// (user_formats.h), a separator and their names.
std::vector<std::string> OfferedFormatListLines();

// A line is a separator when it holds 14 blanks followed by "----".
bool IsSeparatorLine(std::string_view text);

// Item index of the list line equal to the text, or -1 (separators are never found).
int FindFormatListIndex(std::string_view text);

// Item indexes of the list lines whose catalogue row has that extension (any case, with or
// without the dot), in list order; several formats share "MP4", "AVI", ...
std::vector<int> FindFormatListIndexesByExt(std::string_view ext);

}  // namespace vellasto

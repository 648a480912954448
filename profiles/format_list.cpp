/*
 * Builds the list of formats on offer and finds positions in it. The offered list starts with the
 * fixed table, so a fixed line has the same index in both, and the names of user formats come
 * after it. Both searches walk the fixed table alone, so they never return an index beyond it.
 */
#include "profiles/format_list.h"

#include "profiles/output_formats.h"
#include "profiles/setting_text.h"
#include "profiles/user_formats.h"

namespace vellasto {

// Separators count as positions: they sit at 17, 26, 31, 39 and 48, which puts "MP4 - H.264 / AAC
// (any device)" at 49. An added line needs kFormatListLineCount raised with it: too small a count
// does not compile, while too large a one compiles and leaves empty lines at the end.
const std::array<std::string_view, kFormatListLineCount> FormatListLines{
    "3GP - Mobile Video Format (*.3gp)",
    "3G2 - Mobile Video Format (*.3g2)",
    "ASF - Advance Streaming Format (*.asf)",
    "AVI - Audio Video Interleave (*.avi)",
    "AVI - DivX Video (*.avi)",
    "AVI - Uncompress (*.avi)",
    "AVI - XviD Video (*.avi)",
    "FLV - Flash Flv Video (*.flv)",
    "MOV - QuickTime Video (*.mov)",
    "MP4 - MPEG4 Video (*.mp4)",
    "MPEG-1 Movie (*.mpg)",
    "MPEG-2 Movie (*.mpg)",
    "RM - Real Video (*.rm)",
    "SWF - Flash Swf Video (*.swf)",
    "Super Video CD (*.mpg)",
    "Video CD (*.mpg)",
    "WMV - Windows Media Video (*.wmv)",
    SeparatorLine,
    "AAC - Advance Audio Coding (*.aac)",
    "M4A - Mpeg4 Audio File (*.m4a)",
    "MP2 - Mpeg Layer2 Audio (*.mp2)",
    "MP3 - Mpeg Layer3 Audio (*.mp3)",
    "OGG - Ogg Vorbis Audio (*.ogg)",
    "RA - Real Audio (*.ra)",
    "WAV - Waveform Audio (*.wav)",
    "WMA - Windows Media Audio (*.wma)",
    SeparatorLine,
    "iPhone (*.mp4)",
    "iPod (*.mp4)",
    "iPod Touch (*.mp4)",
    "Apple TV (*.mp4)",
    SeparatorLine,
    "Archos AV500/GMini402 (*.avi)",
    "Archos AV700 (*.avi)",
    "BlackBerry MPEG-4 Video (*.mp4)",
    "BlackBerry AVI Video (*.avi)",
    "BlackBerry 3GP Video (*.3gp)",
    "Creative Zen Vision (*.avi)",
    "iRiver PMP100 (*.avi)",
    SeparatorLine,
    "PSP Video (*.mp4)",
    "PS3 Video (*.mp4)",
    "Xbox360 MPEG4 Video (*.mp4)",
    "Xbox360 WMV Video (*.wmv)",
    "Xbox360 AVI Video (*.avi)",
    "Xbox360 MPEG2 Video (*.mpg)",
    "Zune Mpeg4 Video (*.mp4)",
    "Zune WMV Windows Media Video (*.wmv)",
    SeparatorLine,
    "MP4 - H.264 / AAC (any device)",
    "MP4 - H.265 / AAC (smaller)",
    "WebM - AV1 / Opus",
    "WebM - VP9 / Opus",
    "MKV - Lossless archive (FFV1 + FLAC)",
    "FLAC - Free Lossless Audio",
    "Opus - Audio",
};

std::vector<std::string> OfferedFormatListLines() {
    std::vector<std::string> lines(FormatListLines.begin(), FormatListLines.end());
    if (!UserFormats().empty()) {
        // This separator takes index 56, so the first user format is at 57.
        lines.emplace_back(SeparatorLine);
    }
    for (const auto& format : UserFormats()) {
        lines.push_back(format->Spec.Name);
    }
    return lines;
}

bool IsSeparatorLine(std::string_view text) {
    return text.find("              ----") != std::string_view::npos;
}

int FindFormatListIndex(std::string_view text) {
    // The same separator text stands in the table five times; without this test the loop would
    // return 17, the first of them.
    if (IsSeparatorLine(text)) {
        return -1;
    }
    for (std::size_t i = 0; i < FormatListLines.size(); ++i) {
        if (FormatListLines[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<int> FindFormatListIndexesByExt(std::string_view ext) {
    // Drops one leading dot, so ".MP4" and "mp4" both search for "mp4".
    if (!ext.empty() && ext.front() == '.') {
        ext.remove_prefix(1);
    }
    const std::string wanted = LowerCase(ext);
    std::vector<int> indexes;
    for (std::size_t i = 0; i < FormatListLines.size(); ++i) {
        const TheAVCodec* row = FindOutputFormat(FormatListLines[i]);
        // Lines for which no row is found are skipped; Ext is lowered too, so its case in the
        // table does not matter.
        if (row != nullptr && LowerCase(row->Ext) == wanted) {
            indexes.push_back(static_cast<int>(i));
        }
    }
    return indexes;
}

}  // namespace vellasto

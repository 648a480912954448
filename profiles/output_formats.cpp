/*
 * Holds the built-in output formats as one constant table and finds a format, built-in or
 * user-defined, by its name. The settings model looks up the text shown in the format list, fills
 * its combos from the row's settings set and variant, and later runs the row's rule to build the
 * output record. Several rows may share a set and differ in the variant, as the three iPhone rows
 * do with their picture sizes. A new built-in row belongs at the end, with kOutputFormatCount
 * raised to match, because inserting one earlier would shift the kinds after it.
 */
#include "profiles/output_formats.h"

#include "profiles/user_formats.h"

namespace vellasto {

namespace {
using S = SettingsSetId;
using R = OptionRule;
}  // namespace

// Rows without a settings set are placeholders that no list line leads to.
const std::array<TheAVCodec, kOutputFormatCount> OutputFormats{{
    {"3GP - Mobile Video Format (*.3gp)", "3GP", 0, S::ThreeGp, "", R::AmrPhone},
    {"3G2 - Mobile Video Format (*.3g2)", "3G2", 1, S::ThreeGp, "", R::AmrPhone},
    {"345 (*.mp4)", "MP4", 2, S::None, "", R::None},
    {"iPod (*.mp4)", "MP4", 3, S::Ipod, "Normal", R::AacDevice},
    {"iPod Extra (640 x 480) (*.mp4)", "MP4", 4, S::Ipod, "Extra", R::AacDevice},
    {"iPod Wide Screen (*.mp4)", "MP4", 5, S::Ipod, "Wide Screen", R::AacDevice},
    {"iPod Video For TV (*.mp4)", "MP4", 6, S::Ipod, "Extra", R::AacDevice},
    {"Apple TV H264 (320 x 240) (*.mp4)", "MP4", 7, S::AppleTvH264, "320 x 240", R::AacDevice},
    {"Apple TV H264 (640 x 480) (*.mp4)", "MP4", 8, S::AppleTvH264, "640 x 480", R::AacDevice},
    {"Apple TV H264 (1280 x 720) (*.mp4)", "MP4", 9, S::AppleTvH264, "1280 x 720", R::AacDevice},
    {"Apple TV (*.mp4)", "MP4", 10, S::AppleTv, "Good", R::AacDevice},
    {"Apple TV (Normal Quality) (*.mp4)", "MP4", 11, S::AppleTv, "Normal", R::AacDevice},
    {"Apple TV (High Quality) (*.mp4)", "MP4", 12, S::AppleTv, "Good", R::AacDevice},
    {"iPod Touch (*.mp4)", "MP4", 13, S::IpodTouch, "Normal", R::AacDevice},
    {"iPod Touch Extra (640 x 480) (*.mp4)", "MP4", 14, S::IpodTouch, "Extra", R::AacDevice},
    {"iPod Touch Wide Screen (*.mp4)", "MP4", 15, S::IpodTouch, "Wide Screen", R::AacDevice},
    {"iPod Touchx", "MP4", 16, S::None, "", R::None},
    {"iPod Touchy", "MP4", 17, S::None, "", R::None},
    {"iPhone (*.mp4)", "MP4", 18, S::Iphone, "480 x 320", R::Generic},
    {"iPhone Extra (640 x 480) (*.mp4)", "MP4", 19, S::Iphone, "640 x 480", R::Generic},
    {"iPhone Wide Screen (*.mp4)", "MP4", 20, S::Iphone, "720 x 480", R::Generic},
    {"iphonexxxx", "MP4", 21, S::None, "", R::None},
    {"AVI - Audio Video Interleave (*.avi)", "AVI", 22, S::Avi, "normal", R::Generic},
    {"AVI - DivX Video (*.avi)", "AVI", 23, S::Avi, "divx", R::Generic},
    {"AVI - XviD Video (*.avi)", "AVI", 24, S::Avi, "xvid", R::Generic},
    {"AVI - Uncompress (*.avi)", "AVI", 25, S::Avi, "uncompress", R::Generic},
    {"MOV - QuickTime Video (*.mov)", "MOV", 26, S::Mov, "", R::Generic},
    {"MP4 - MPEG4 Video (*.mp4)", "MP4", 27, S::Mp4, "", R::Generic},
    {"MPEG-1 Movie (*.mpg)", "MPG", 28, S::Mpeg, "mpeg1", R::Generic},
    {"MPEG-2 Movie (*.mpg)", "MPG", 29, S::Mpeg, "mpeg2", R::Generic},
    {"RM - Real Video (*.rm)", "RM", 30, S::Rm, "", R::Generic},
    {"WMV - Windows Media Video (*.wmv)", "WMV", 31, S::Wmv, "", R::Generic},
    {"SWF - Flash Swf Video (*.swf)", "SWF", 32, S::Swf, "", R::Generic},
    {"FLV - Flash Flv Video (*.flv)", "FLV", 33, S::Flv, "", R::Generic},
    {"Video CD (*.mpg)", "MPG", 34, S::Vcd, "", R::Generic},
    {"Super Video CD (*.mpg)", "MPG", 35, S::Svcd, "", R::Generic},
    {"DVD - VOB (*.vob)", "VOB", 36, S::Dvd, "", R::Generic},
    {"AAC - Advance Audio Coding (*.aac)", "AAC", 37, S::Aac, "", R::Generic},
    {"ASF - Advance Streaming Format (*.asf)", "ASF", 38, S::Asf, "", R::Generic},
    {"AU - SUN Audio (*.au)", "AU", 39, S::Au, "", R::Generic},
    {"M4A - Mpeg4 Audio File (*.m4a)", "M4A", 40, S::M4a, "", R::Generic},
    {"MP3 - Mpeg Layer3 Audio (*.mp3)", "MP3", 41, S::MpegAudio, "mp3", R::Generic},
    {"OGG - Ogg Vorbis Audio (*.ogg)", "OGG", 42, S::Ogg, "", R::Generic},
    {"RA - Real Audio (*.ra)", "RA", 43, S::Ra, "", R::Generic},
    {"WAV - Waveform Audio (*.wav)", "WAV", 44, S::Wav, "", R::Generic},
    {"WMA - Windows Media Audio (*.wma)", "WMA", 45, S::Wma, "", R::Generic},
    {"MP2 - Mpeg Layer2 Audio (*.mp2)", "MP2", 46, S::MpegAudio, "mp2", R::Generic},
    {"aaaaaa", "MP4", 47, S::None, "", R::None},
    {"aaaaaaa", "MP4", 48, S::None, "", R::None},
    {"Zune Mpeg4 Video (*.mp4)", "MP4", 49, S::ZuneMpeg4, "", R::Generic},
    {"Zune WMV Windows Media Video (*.wmv)", "WMV", 50, S::ZuneWmv, "", R::Generic},
    {"Zune Mpeg4 AVC Video (*.mp4)", "MP4", 51, S::ZuneAvc, "", R::Generic},
    {"Zune - Future Version", "MP4", 52, S::None, "", R::None},
    {"PSP Video (*.mp4)", "MP4", 53, S::Psp, "Good Quality", R::Generic},
    {"PSP Video - Good Quality (*.mp4)", "MP4", 54, S::Psp, "Good Quality", R::Generic},
    {"PSP Video - Normal Quality (*.mp4)", "MP4", 55, S::Psp, "Normal Quality", R::Generic},
    {"PSP Video - Small File Size (*.mp4)", "MP4", 56, S::Psp, "Small File Size", R::Generic},
    {"PSP - Future Formats", "MP4", 57, S::None, "", R::None},
    {"PS3 Video (*.mp4)", "MP4", 58, S::Ps3, "", R::Generic},
    {"PS3 Video(480P) (*.mp4)", "MP4", 59, S::Ps3, "", R::Generic},
    {"PS3 Video(720P) (*.mp4)", "MP4", 60, S::Ps3Hd720, "", R::Generic},
    {"PS3 Video(1080P) (*.mp4)", "MP4", 61, S::Ps3Hd1080, "", R::Generic},
    {"PS3 - Future Version", "MP4", 62, S::None, "", R::None},
    {"Archos AV500/GMini402 (*.avi)", "AVI", 63, S::ArchosAv500, "", R::Generic},
    {"Archos AV700 (*.avi)", "AVI", 64, S::ArchosAv700, "", R::Generic},
    {"Creative Zen Vision (*.avi)", "AVI", 65, S::ZenVision, "", R::Generic},
    {"iRiver PMP100 (*.avi)", "AVI", 66, S::Iriver, "", R::Generic},
    {"BlackBerry MPEG-4 Video (*.mp4)", "MP4", 67, S::BlackBerryMpeg4, "", R::Generic},
    {"BlackBerry AVI Video (*.avi)", "AVI", 68, S::BlackBerryAvi, "", R::Generic},
    {"BlackBerry 3GP Video (*.3gp)", "3GP", 69, S::BlackBerry3gp, "", R::Generic},
    {"BlackBerry AMR Audio (*.amr)", "AMR", 70, S::BlackBerryAmr, "", R::Generic},
    {"Xbox360 MPEG4 Video (*.mp4)", "MP4", 71, S::Mp4, "", R::Generic},
    {"Xbox360 WMV Video (*.wmv)", "WMV", 72, S::Wmv, "", R::Generic},
    {"Xbox360 AVI Video (*.avi)", "AVI", 73, S::Avi, "normal", R::Generic},
    {"Xbox360 MPEG2 Video (*.mpg)", "MPG", 74, S::Mpeg, "mpeg2", R::Generic},
    {"MP4 - H.264 / AAC (any device)", "MP4", 75, S::H264Mp4, "", R::Modern},
    {"MP4 - H.265 / AAC (smaller)", "MP4", 76, S::H265Mp4, "", R::Modern},
    {"WebM - AV1 / Opus", "WEBM", 77, S::Av1Webm, "", R::Modern},
    {"WebM - VP9 / Opus", "WEBM", 78, S::Vp9Webm, "", R::Modern},
    {"MKV - Lossless archive (FFV1 + FLAC)", "MKV", 79, S::LosslessMkv, "", R::Modern},
    {"FLAC - Free Lossless Audio", "FLAC", 80, S::Flac, "", R::Modern},
    {"Opus - Audio", "OPUS", 81, S::Opus, "", R::Modern},
}};

// Tries the built-in table first and asks the user formats when no row matches, so a built-in row
// wins over a user format of the same name. The search is linear and stops at the first match,
// which is why the names in the table have to stay distinct. A non-null result does not mean that
// the format has settings: "345 (*.mp4)" finds row 2, whose set and rule are both None, so callers
// must cope with such a row.
const TheAVCodec* FindOutputFormat(std::string_view name) {
    for (const TheAVCodec& row : OutputFormats) {
        // The comparison covers the whole text with its blanks and bracketed pattern, so "MP3"
        // alone does not find "MP3 - Mpeg Layer3 Audio (*.mp3)". Empty text matches no built-in
        // row as long as kOutputFormatCount equals the number of rows written. A larger count
        // would add rows with empty names at the end, and a list without a selection would then
        // seem to show a format.
        if (row.Name == name) {
            // The loop variable is a reference, so this is the address of the table's own row,
            // which stays valid for the whole run. Looping by value would return a pointer to a
            // dead copy.
            return &row;
        }
    }
    const UserFormat* user = FindUserFormat(name);
    // The row is a member of the UserFormat object, so the pointer is good no longer than that
    // object. Null means that neither the table nor the user formats know the name.
    return user != nullptr ? &user->Row : nullptr;
}

}  // namespace vellasto

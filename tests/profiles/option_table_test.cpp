// The options each offered format produces with the settings it selects when chosen.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "profiles/format_list.h"
#include "profiles/output_formats.h"
#include "profiles/settings_model.h"

namespace vellasto {
namespace {

// A marker, not a channel count. Rows with a plain 1 are the AMR formats, which give mono whatever
// the combo says.
constexpr int kCombo = 0;  // channels follow the channel combo: 2 for "Stereo", 1 for "Mono"

// One line of the expected table. The texts are compared exactly, so "25" and "25.0" are different
// frame rates here, and each row has to use the spelling that its format produces.
struct OptionRow {
    const char* format;
    const char* videoCodec;
    const char* frameSize;
    // In bits per second. The audio formats expect 0 and not the -1 of a reset record, so a value
    // is written for them too.
    int videoBitrate;
    const char* frameRate;
    // The encoder name as it stands in the record. It need not match the file type: the RA and RM
    // rows expect "ac3", for example.
    const char* audioCodec;
    int audioBitrate;
    int sampleRate;
    int channels;
    bool disableVideo;
};

// clang-format off
const OptionRow kOptionTable[] = {
    {"3GP - Mobile Video Format (*.3gp)", "mpeg4", "176x144", 128000, "25", "libamr_nb", 7400, 8000, 1, false},
    {"3G2 - Mobile Video Format (*.3g2)", "mpeg4", "176x144", 128000, "25", "libamr_nb", 7400, 8000, 1, false},
    // ASF selects the bitrate of its "Normal" preset.
    {"ASF - Advance Streaming Format (*.asf)", "msmpeg4", "", 1200000, "25", "libmp3lame", 128000, 48000, kCombo, false},
    {"AVI - Audio Video Interleave (*.avi)", "mpeg4", "", 1200000, "25", "pcm_s16le", 128000, 48000, kCombo, false},
    {"AVI - DivX Video (*.avi)", "mpeg4", "", 1200000, "25", "libmp3lame", 128000, 48000, kCombo, false},
    {"AVI - Uncompress (*.avi)", "rawvideo", "", 1200000, "25", "pcm_s16le", 128000, 48000, kCombo, false},
    {"AVI - XviD Video (*.avi)", "libxvid", "", 1200000, "25", "libmp3lame", 128000, 48000, kCombo, false},
    {"FLV - Flash Flv Video (*.flv)", "flv", "", 368000, "15.0", "libmp3lame", 96000, 44100, kCombo, false},
    {"MOV - QuickTime Video (*.mov)", "mpeg4", "", 1200000, "25", "libfaac", 128000, 44100, kCombo, false},
    {"MP4 - MPEG4 Video (*.mp4)", "mpeg4", "", 1200000, "25", "libfaac", 128000, 44100, kCombo, false},
    {"MPEG-1 Movie (*.mpg)", "mpeg1video", "320x240", 1600000, "25.0", "mp2", 192000, 44100, kCombo, false},
    {"MPEG-2 Movie (*.mpg)", "mpeg2video", "320x240", 2000000, "25.0", "mp2", 192000, 44100, kCombo, false},
    {"RM - Real Video (*.rm)", "rv10", "320x240", 384000, "25", "ac3", 128000, 48000, kCombo, false},
    {"SWF - Flash Swf Video (*.swf)", "flv", "", 200000, "15.0", "libmp3lame", 96000, 44100, kCombo, false},
    {"Super Video CD (*.mpg)", "mpeg2video", "480x480", 2040000, "29.97", "mp2", 224000, 44100, kCombo, false},
    {"Video CD (*.mpg)", "mpeg1video", "352x240", 1150000, "29.97", "mp2", 224000, 44100, kCombo, false},
    {"WMV - Windows Media Video (*.wmv)", "wmv2", "320x240", 1200000, "25", "wmav2", 128000, 48000, kCombo, false},
    {"AAC - Advance Audio Coding (*.aac)", "", "", 0, "", "libfaac", 128000, 48000, kCombo, true},
    {"M4A - Mpeg4 Audio File (*.m4a)", "", "", 0, "", "libfaac", 128000, 48000, kCombo, true},
    {"MP2 - Mpeg Layer2 Audio (*.mp2)", "", "", 0, "", "mp2", 224000, 48000, kCombo, true},
    {"MP3 - Mpeg Layer3 Audio (*.mp3)", "", "", 0, "", "libmp3lame", 192000, 48000, kCombo, true},
    {"OGG - Ogg Vorbis Audio (*.ogg)", "", "", 0, "", "vorbis", 160000, 48000, kCombo, true},
    {"RA - Real Audio (*.ra)", "", "", 0, "", "ac3", 128000, 48000, kCombo, true},
    {"WAV - Waveform Audio (*.wav)", "", "", 0, "", "pcm_s16le", 128000, 44100, kCombo, true},
    {"WMA - Windows Media Audio (*.wma)", "", "", 0, "", "wmav2", 128000, 48000, kCombo, true},
    {"iPhone (*.mp4)", "mpeg4", "480x320", 1200000, "25", "libfaac", 80000, 44100, kCombo, false},
    {"iPod (*.mp4)", "mpeg4", "320x240", 512000, "25", "libfaac", 64000, 44100, kCombo, false},
    {"iPod Touch (*.mp4)", "mpeg4", "480x320", 1200000, "25", "libfaac", 80000, 44100, kCombo, false},
    {"Apple TV (*.mp4)", "mpeg4", "640x480", 1500000, "25", "libfaac", 128000, 44100, kCombo, false},
    {"Archos AV500/GMini402 (*.avi)", "mpeg4", "480x272", 1500000, "25", "libmp3lame", 128000, 48000, kCombo, false},
    {"Archos AV700 (*.avi)", "mpeg4", "720x480", 2000000, "25", "libmp3lame", 128000, 48000, kCombo, false},
    {"BlackBerry MPEG-4 Video (*.mp4)", "mpeg4", "320x240", 300000, "24", "libfaac", 80000, 44100, kCombo, false},
    {"BlackBerry AVI Video (*.avi)", "h263", "176x144", 300000, "24", "libmp3lame", 64000, 44100, kCombo, false},
    {"BlackBerry 3GP Video (*.3gp)", "mpeg4", "176x144", 128000, "15", "libamr_nb", 4750, 8000, 1, false},
    {"Creative Zen Vision (*.avi)", "mpeg4", "640x480", 1500000, "25", "libmp3lame", 128000, 48000, kCombo, false},
    {"iRiver PMP100 (*.avi)", "mpeg4", "640x480", 1500000, "25", "libmp3lame", 128000, 48000, kCombo, false},
    {"PSP Video (*.mp4)", "mpeg4", "368x208", 768000, "29.97", "libfaac", 64000, 24000, kCombo, false},
    {"PS3 Video (*.mp4)", "libx264", "720x480", 1200000, "29.97", "libfaac", 96000, 44100, kCombo, false},
    {"Xbox360 MPEG4 Video (*.mp4)", "mpeg4", "", 1200000, "25", "libfaac", 128000, 44100, kCombo, false},
    {"Xbox360 WMV Video (*.wmv)", "wmv2", "320x240", 1200000, "25", "wmav2", 128000, 48000, kCombo, false},
    {"Xbox360 AVI Video (*.avi)", "mpeg4", "", 1200000, "25", "pcm_s16le", 128000, 48000, kCombo, false},
    {"Xbox360 MPEG2 Video (*.mpg)", "mpeg2video", "320x240", 2000000, "25.0", "mp2", 192000, 44100, kCombo, false},
    {"Zune Mpeg4 Video (*.mp4)", "mpeg4", "320x240", 1500000, "29.97", "libfaac", 128000, 44100, kCombo, false},
    {"Zune WMV Windows Media Video (*.wmv)", "wmv2", "320x240", 1200000, "25", "wmav2", 128000, 48000, kCombo, false},
};
// clang-format on

// What the batch driver does for one row: reset, frame rate, format options.
TOutputOptions BuildOptions(const SettingsModel& model) {
    TOutputOptions options;
    InitOutputOptions(options);
    // The format options do not supply the rate in these rows, so it has to be read from the model
    // here. For audio formats the text read is empty, which is what their rows expect.
    options.FrameRate = model.ReadFrameRate();
    // No source size is passed, so the frame size in the record comes from the selected size item
    // alone.
    model.ApplyFormatOptions(options);
    return options;
}

// Compares one record with one row. The caller says what the channel combo stands for, because the
// same table is used with "Stereo" and with "Mono" chosen.
void ExpectRow(const OptionRow& row, const TOutputOptions& options, int channelsForCombo) {
    // A freshly constructed record, not one passed through InitOutputOptions. The checks at the
    // end therefore also need the reset to give these fields the same values as construction does.
    const TOutputOptions defaults;
    EXPECT_EQ(options.VideoCodec, row.videoCodec);
    EXPECT_EQ(options.FrameSize, row.frameSize);
    EXPECT_EQ(options.VideoBitrate, row.videoBitrate);
    EXPECT_EQ(options.FrameRate, row.frameRate);
    EXPECT_EQ(options.AudioCodec, row.audioCodec);
    EXPECT_EQ(options.AudioBitrate, row.audioBitrate);
    EXPECT_EQ(options.AudioSampleRate, row.sampleRate);
    // With channelsForCombo at 2, an iPod row (kCombo) expects 2, while a 3GP row keeps its own 1.
    const int channels = row.channels == kCombo ? channelsForCombo : row.channels;
    EXPECT_EQ(options.AudioChannels, channels);
    EXPECT_EQ(options.DisableVideo, row.disableVideo);
    // Nothing else is written: container, target, pads and aspect stay "not given".
    EXPECT_EQ(options.FileFormat, defaults.FileFormat);
    EXPECT_EQ(options.TargetType, defaults.TargetType);
    EXPECT_EQ(options.FrameAspectRatio, defaults.FrameAspectRatio);
    EXPECT_EQ(options.PadTop, defaults.PadTop);
    EXPECT_EQ(options.PadLeft, defaults.PadLeft);
    EXPECT_EQ(options.VideoTag, defaults.VideoTag);
    EXPECT_EQ(options.GroupPictureSize, defaults.GroupPictureSize);
}

TEST(FormatOptionTable, EveryOfferedFormatGivesItsOptions) {
    std::size_t offered = 0;
    // Counts the formats on offer in the catalogue's part of the list. The lines after
    // kCatalogueListLineCount are left out, and separator lines are not formats.
    for (std::size_t i = 0; i < kCatalogueListLineCount; ++i) {
        offered += IsSeparatorLine(FormatListLines[i]) ? 0 : 1;
    }
    // Equal sizes mean that a newly offered catalogue format fails here until it gets a row. An
    // ASSERT is used because the rest would not cover the whole list.
    ASSERT_EQ(std::size(kOptionTable), offered);

    for (const OptionRow& row : kOptionTable) {
        SCOPED_TRACE(row.format);
        // A new model for each row. Some formats leave the channel combo as they find it, so a
        // shared model would carry one row's state into the next.
        SettingsModel model;
        ASSERT_TRUE(model.SelectOutputFormat(row.format));
        // Every kCombo row ends up with stereo here, whether the format selects it or keeps the
        // model's initial choice.
        ExpectRow(row, BuildOptions(model), 2);
    }
}

TEST(FormatOptionTable, ChannelComboDecidesWhereTheFormatKeepsIt) {
    // With "Mono" chosen beforehand, formats that keep the channel combo write 1, formats
    // that select "Stereo" write 2.
    const std::set<std::string> keepChannels{
        "FLV - Flash Flv Video (*.flv)",
        "Video CD (*.mpg)",
        "Super Video CD (*.mpg)",
        "Archos AV500/GMini402 (*.avi)",
        "Archos AV700 (*.avi)",
        "Creative Zen Vision (*.avi)",
        "iRiver PMP100 (*.avi)",
        "BlackBerry MPEG-4 Video (*.mp4)",
        "BlackBerry AVI Video (*.avi)",
        "iPod (*.mp4)",
        "iPod Touch (*.mp4)",
    };
    for (const OptionRow& row : kOptionTable) {
        SCOPED_TRACE(row.format);
        SettingsModel model;
        // Has to come before the format is chosen, since the test is about what that choice does
        // to the combo. Chosen afterwards, "Mono" would stand for every format and the difference
        // would not show.
        ASSERT_TRUE(model.ComboAudioChannels.SelectText("Mono"));
        ASSERT_TRUE(model.SelectOutputFormat(row.format));
        // The names must match the table exactly. A format missing from the set is expected to
        // give 2, so iPod expects 1 but iPhone 2. For the rows with a fixed channel count
        // ExpectRow ignores this argument.
        ExpectRow(row, BuildOptions(model), keepChannels.count(row.format) != 0 ? 1 : 2);
    }
}

TEST(FormatOptionTable, UnofferedAppleTvH264Row) {
    // The row is fetched from the catalogue by name, as this format is not among the offered ones
    // that the table above covers.
    const TheAVCodec* row = FindOutputFormat("Apple TV H264 (1280 x 720) (*.mp4)");
    ASSERT_NE(row, nullptr);
    SettingsModel model;
    // Fills the settings from the row itself, without going through the format choice. This comes
    // first, because both the frame rate and the options are read from the selected items.
    model.FillFormatSettingsFor(*row);
    TOutputOptions options;
    InitOutputOptions(options);
    options.FrameRate = model.ReadFrameRate();
    // The same row is passed again, so the rule and codecs come from it and do not depend on the
    // format selected in the model.
    model.ApplyFormatOptionsFor(*row, options);
    // The format name is left empty because ExpectRow does not read it. The rate is "23.975" as
    // the row writes it, not the "23.976" of other lists.
    const OptionRow expected{"",        "libx264", "1280x720", 2500000, "23.975",
                             "libfaac", 64000,     48000,      kCombo,  false};
    ExpectRow(expected, options, 2);
    // Filling the settings also sets the output extension, in capitals and without a dot.
    EXPECT_EQ(model.OutputExt(), "MP4");
}

}  // namespace
}  // namespace vellasto

// Today's formats after the catalogue: their table, their quality levels and the option
// records they give.
#include "profiles/modern_formats.h"

#include <gtest/gtest.h>

#include <string>

#include "profiles/format_list.h"
#include "profiles/output_formats.h"
#include "profiles/quality_presets.h"
#include "profiles/setting_text.h"
#include "profiles/settings_model.h"

namespace vellasto {
namespace {

// The record is reset first, then the frame rate is stored, then the format's options are applied,
// so those options have the last word on the rate. The source is given as 640x352, the picture
// that the letterbox check further down scales.
TOutputOptions BuildOptions(const SettingsModel& model) {
    TOutputOptions options;
    InitOutputOptions(options);
    options.FrameRate = model.ReadFrameRate();
    model.ApplyFormatOptions(options, 640, 352);
    return options;
}

TEST(ModernFormatTable, EveryRowIsACatalogueRowOfItsRule) {
    // Counts the catalogue rows under the Modern rule. The loop shows that each of them has a
    // ModernFormats entry, and the comparison after the loop covers the other direction: an entry
    // without a catalogue row makes the two counts differ.
    std::size_t modernRows = 0;
    for (const TheAVCodec& row : OutputFormats) {
        if (row.Rule != OptionRule::Modern) continue;
        ++modernRows;
        // The two tables are joined by the format's exact name. The next check has to be an
        // ASSERT, because the pointer is dereferenced right after it.
        const ModernFormat* format = FindModernFormat(row.Name);
        ASSERT_NE(format, nullptr) << row.Name;
        EXPECT_FALSE(format->Container.empty());
        EXPECT_FALSE(format->AudioEncoder.empty());
        // A tag is either absent or exactly four characters long, as "hvc1" is.
        EXPECT_TRUE(format->VideoTag.empty() || format->VideoTag.size() == 4);
        // Fixed options are name=value lines.
        std::string_view lines = format->FixedOptions;
        // Takes one line off the front per turn. For "a=1\nb=2" the first end is 3 and four
        // characters go, newline included. Then find gives npos, which min turns into the size 3,
        // and the last three characters go. The second min keeps remove_prefix within the view
        // when the last line has no newline. An empty line in the middle would fail, as it has no
        // '='.
        while (!lines.empty()) {
            const std::size_t end = std::min(lines.find('\n'), lines.size());
            EXPECT_NE(lines.substr(0, end).find('='), std::string_view::npos) << row.Name;
            lines.remove_prefix(std::min(end + 1, lines.size()));
        }
    }
    EXPECT_EQ(modernRows, ModernFormats.size());
}

// One expected record per modern format. In the number fields -1 is the record's "not given"
// value, and an empty videoCodec marks a format without video.
struct ModernCase {
    const char* format;
    const char* container;
    const char* videoCodec;
    const char* audioCodec;
    const char* crf;  // at "Normal"; "" for none
    // In bits per second, while the preset texts are in Kbps. The two lossless rows expect -1, so
    // no bitrate may be written for them.
    int audioBitrate;
    int sampleRate;
    const char* frameRate;
    // The rows that expect an empty frame rate for a video format go with 2 here. The FFV1 row
    // expects the rate "1000" and leaves the method at -1.
    int syncMethod;
};

// With the settings the format selects, at "Normal" quality.
const ModernCase kModernCases[] = {
    {"MP4 - H.264 / AAC (any device)", "mp4", "libx264", "aac", "23", 128000, -1, "", 2},
    {"MP4 - H.265 / AAC (smaller)", "mp4", "libx265", "aac", "26", 128000, -1, "", 2},
    {"WebM - AV1 / Opus", "webm", "libsvtav1", "libopus", "35", 96000, 48000, "", 2},
    {"WebM - VP9 / Opus", "webm", "libvpx-vp9", "libopus", "32", 96000, 48000, "", 2},
    {"MKV - Lossless archive (FFV1 + FLAC)", "matroska", "ffv1", "flac", "", -1, -1, "1000", -1},
    {"FLAC - Free Lossless Audio", "flac", "", "flac", "", -1, -1, "", -1},
    {"Opus - Audio", "opus", "", "libopus", "", 128000, 48000, "", -1},
};

TEST(ModernFormatOptions, EachFormatGivesItsEncodersContainerAndQuality) {
    // A format added to ModernFormats without a case here fails at once instead of going untested.
    ASSERT_EQ(std::size(kModernCases), ModernFormats.size());
    for (const ModernCase& c : kModernCases) {
        SCOPED_TRACE(c.format);
        SettingsModel model;
        ASSERT_TRUE(model.SelectOutputFormat(c.format));
        // Choosing a format does not apply the quality levels, so this is a step of its own. It
        // has to follow the choice, since the levels pick items from the lists that the chosen
        // format has filled.
        model.ApplyQualityPresets();
        const TOutputOptions options = BuildOptions(model);
        EXPECT_EQ(options.FileFormat, c.container);
        EXPECT_EQ(options.VideoCodec, c.videoCodec);
        // Video must be switched off exactly for the rows without a video codec.
        EXPECT_EQ(options.DisableVideo, std::string(c.videoCodec).empty());
        EXPECT_EQ(options.AudioCodec, c.audioCodec);
        EXPECT_EQ(options.AudioBitrate, c.audioBitrate);
        EXPECT_EQ(options.AudioSampleRate, c.sampleRate);
        EXPECT_EQ(options.AudioChannels, -1) << "the source's channels";
        EXPECT_EQ(options.FrameSize, "") << "the source's picture size";
        EXPECT_EQ(options.VideoBitrate, -1);
        EXPECT_EQ(options.VideoSyncMethod, c.syncMethod);
        // The rate is compared for video formats alone. BuildOptions stores one for every format,
        // and for an audio file the test leaves its value open.
        if (!std::string(c.videoCodec).empty()) {
            EXPECT_EQ(options.FrameRate, c.frameRate);
        }
        const std::string crf = std::string("crf=") + c.crf;
        // Compares where the first "crf=" stands with where the expected value stands. If "crf=28"
        // came first while 23 is expected, the positions would differ. For a row without a CRF the
        // expected position is npos, so the text may not hold "crf=" at all.
        EXPECT_EQ(options.ExtraOptions.find("crf="),
                  *c.crf ? options.ExtraOptions.find(crf) : std::string::npos)
            << options.ExtraOptions;
        // rfind with position 0 can match at the very start only, so this is a "starts with" test:
        // the format's fixed options come first and the chosen ones follow them.
        EXPECT_EQ(options.ExtraOptions.rfind(FindModernFormat(c.format)->FixedOptions, 0), 0u);
    }
}

TEST(ModernFormatOptions, ChosenSizeRateAndMonoAreWritten) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("MP4 - H.264 / AAC (any device)"));
    ASSERT_TRUE(model.ComboVideoSize.SelectText("320 x 240 (QVGA)"));
    ASSERT_TRUE(model.ComboVideoFramerate.SelectText("25.0 fps"));
    ASSERT_TRUE(model.ComboAudioChannels.SelectText("Mono"));
    ASSERT_TRUE(model.ComboSamplingRate.SelectText("44100 Hz"));
    TOutputOptions options = BuildOptions(model);
    EXPECT_EQ(options.FrameSize, "320x240");
    EXPECT_EQ(options.FrameRate, "25.0");
    // A chosen rate leaves the sync method at its reset value. The same format gives 2 when it
    // keeps the source's rate, as the table above expects.
    EXPECT_EQ(options.VideoSyncMethod, -1);
    EXPECT_EQ(options.AudioChannels, 1);
    ASSERT_TRUE(model.ComboAudioChannels.SelectText("Stereo"));
    EXPECT_EQ(BuildOptions(model).AudioChannels, 2);
    // "Original" has to bring back "not given", also after a definite count was chosen on the same
    // model.
    ASSERT_TRUE(model.ComboAudioChannels.SelectText("Original"));
    EXPECT_EQ(BuildOptions(model).AudioChannels, -1);
    // This still reads the record built before the channel changes. The calls in between built
    // records of their own.
    EXPECT_EQ(options.AudioSampleRate, 44100);
    EXPECT_EQ(options.VideoTag, "");

    // Letterbox pads a 640x352 source inside 320x240.
    ASSERT_TRUE(model.ComboLetterBox.SelectText("LetterBox"));
    // The 320x240 choice from above still holds. Halving 640x352 gives 320x176, which leaves 240 -
    // 176 = 64 rows for the bars. The sum is checked, not how it is split.
    options = BuildOptions(model);
    EXPECT_EQ(options.FrameSize, "320x176");
    EXPECT_EQ(options.PadTop + options.PadBottom, 64);

    // The tag belongs to the H.265 format; the H.264 record above had to leave it empty.
    ASSERT_TRUE(model.SelectOutputFormat("MP4 - H.265 / AAC (smaller)"));
    EXPECT_EQ(BuildOptions(model).VideoTag, "hvc1");
}

// Every level of every format selects an item of its own lists; Highest is the best quality:
// the lowest CRF and the highest audio bitrate.
TEST(ModernFormatOptions, QualityLevelsSelectItemsInOrder) {
    for (const ModernFormat& format : ModernFormats) {
        SCOPED_TRACE(std::string(format.Name));
        const Quality* preset = FindQualityPreset(format.Name);
        ASSERT_NE(preset, nullptr);
        SettingsModel model;
        ASSERT_TRUE(model.SelectOutputFormat(format.Name));
        // Start values that the first level beats in any case: a CRF above -1 and an audio bitrate
        // below 1 << 30. From then on each level is compared with the last one that had a value.
        int previousCrf = -1;
        int previousAudio = 1 << 30;
        for (int level = 0; level < static_cast<int>(kQualityLevelCount); ++level) {
            model.SelectVideoQuality(level);
            model.SelectAudioQuality(level);
            // An empty preset text means that the format has no such setting at this level, so the
            // matching check is skipped.
            const std::string_view video = preset->VideoRates[static_cast<std::size_t>(level)];
            const std::string_view audio = preset->AudioRates[static_cast<std::size_t>(level)];
            if (!video.empty()) {
                EXPECT_EQ(model.ComboVideoBitrate.Text(), video);
                // The first four characters stand before the number and are cut off, because
                // ReadDecimalInteger accepts nothing but digits with an optional sign and throws
                // on the rest.
                const int crf = ReadDecimalInteger(video.substr(4));
                // Strictly rising: two levels with the same CRF would fail as well.
                EXPECT_GT(crf, previousCrf);
                previousCrf = crf;
            }
            if (!audio.empty()) {
                // The preset holds the bare number and the list item adds the unit, so "128" has
                // to select "128 Kbps".
                EXPECT_EQ(model.ComboAudioBitrate.Text(), std::string(audio) + " Kbps");
                const int kbps = ReadDecimalInteger(audio);
                EXPECT_LT(kbps, previousAudio);
                previousAudio = kbps;
            }
            // A lossless format is recognised by its name. It must have neither a video nor an
            // audio preset at any level, and each other format needs at least one of the two at
            // every level.
            const bool lossless = format.Name.find("Lossless") != std::string_view::npos ||
                                  format.Name.find("FLAC") != std::string_view::npos;
            EXPECT_EQ(video.empty() && audio.empty(), lossless);
        }
    }
}

}  // namespace
}  // namespace vellasto

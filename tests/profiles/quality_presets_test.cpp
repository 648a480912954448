// Quality levels selecting items of the formats' bitrate lists, and the quality hints.
#include <gtest/gtest.h>

#include "profiles/settings_model.h"

namespace vellasto {
namespace {

// Level numbers count downwards in quality: 0 is the best and 4 the poorest. They are the
// positions in the presets and in the quality lists.
constexpr int kHighest = 0;
constexpr int kNormal = 2;
constexpr int kLower = 3;
constexpr int kLowest = 4;

// The AMR lists are written in "bps", unlike the "Kbps" of most formats, so a match must go by
// that unit: the highest level has to find "12200 bps".
TEST(QualityPresets, AmrListsAreMatchedInBitsPerSecond) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("3GP - Mobile Video Format (*.3gp)"));
    model.SelectAudioQuality(kHighest);
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "12200 bps");
    model.SelectAudioQuality(kLowest);
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "4750 bps");
}

TEST(QualityPresets, PspLowestAndHighest) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("PSP Video (*.mp4)"));
    model.SelectVideoQuality(kLowest);
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "128 Kbps");
    model.SelectAudioQuality(kHighest);
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "160 Kbps");
    // An audio level changes the audio item alone; the video item chosen two steps earlier stays.
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "128 Kbps");
}

TEST(QualityPresets, ValuesMissingFromTheListLeaveTheSelection) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("RM - Real Video (*.rm)"));
    // Selects an item that no checked level asks for, so that a preset without a match can be told
    // from one that was applied.
    model.ComboVideoBitrate.SelectText("1800 Kbps");
    model.SelectVideoQuality(kNormal);  // "384 Kbps" is written "384  Kbps" in the list
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "1800 Kbps");
    model.SelectVideoQuality(kHighest);
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "1200 Kbps");

    ASSERT_TRUE(model.SelectOutputFormat("iPod (*.mp4)"));
    model.SelectVideoQuality(kLower);  // 256 is not in the iPod list
    // This is the item that the format selected itself. A value missing from the list does not
    // fall back to the nearest one.
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "512 Kbps");
}

TEST(QualityPresets, FormatChoiceDoesNotApplyThem) {
    SettingsModel model;
    // The level is set before the format, to show that it is remembered but not applied by the
    // choice: 192 Kbps is the format's own item.
    model.SelectAudioQuality(kLowest);
    ASSERT_TRUE(model.SelectOutputFormat("MP3 - Mpeg Layer3 Audio (*.mp3)"));
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "192 Kbps");
    // Selecting the same level again applies it, although the level itself has not changed.
    model.SelectAudioQuality(kLowest);
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "64 Kbps");
}

TEST(QualityPresets, ChangingTheVideoLevelReappliesTheAudioLevel) {
    SettingsModel model;
    model.SelectAudioQuality(kHighest);
    ASSERT_TRUE(model.SelectOutputFormat("MOV - QuickTime Video (*.mov)"));
    ASSERT_EQ(model.ComboAudioBitrate.Text(), "128 Kbps");
    // The Highest audio level was set before the format was chosen and had no effect on it. The
    // change of the video level now applies it too, which moves the audio from 128 to 256 Kbps.
    model.SelectVideoQuality(kLowest);
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "512 Kbps");
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "256 Kbps");
}

TEST(QualityPresets, NoLevelAndNoPresetRowChangeNothing) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("WMV - Windows Media Video (*.wmv)"));
    // With no video level selected there is no preset to look up, so the bitrate picked by hand on
    // the next line has to survive.
    model.ComboVideoQuality.SetItemIndex(ComboModel::kNoSelection);
    model.ComboVideoBitrate.SelectText("2500 Kbps");
    model.ApplyQualityPresets();
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "2500 Kbps");

    // The preset row of BlackBerry AMR is named without its extension part: no match.
    model.FillFormatSettingsFor(*FindOutputFormat("BlackBerry AMR Audio (*.amr)"));
    // The preset is looked up by the name in the format combo, so that name is put there by hand.
    // The bitrate list was filled from the row just before.
    model.ComboOutputFormat.Assign({"BlackBerry AMR Audio (*.amr)"}, 0);
    model.SelectAudioQuality(kHighest);
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "5900 bps");
}

TEST(QualityPresets, AsfPresetsAllExistInItsList) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("ASF - Advance Streaming Format (*.asf)"));
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "1200 Kbps");
    const char* expected[] = {"2000 Kbps", "1500 Kbps", "1200 Kbps", "768 Kbps", "512 Kbps"};
    // Goes through the levels from best to poorest; each must find its own item, so no level may
    // silently keep the one before.
    for (int level = 0; level < 5; ++level) {
        model.SelectVideoQuality(level);
        EXPECT_EQ(model.ComboVideoBitrate.Text(), expected[level]);
    }
}

TEST(QualityHints, ShowTheSelectedBitrates) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("iPod (*.mp4)"));
    // The hint is written when the mouse enters, from the item selected at that moment, so the
    // handler must run before the hint is read.
    model.ComboVideoQualityMouseEnter();
    EXPECT_EQ(model.ComboVideoQuality.Hint(), "512 Kbps");
    model.ComboAudioQualityMouseEnter();
    EXPECT_EQ(model.ComboAudioQuality.Hint(), "64 Kbps");

    ASSERT_TRUE(model.SelectOutputFormat("WAV - Waveform Audio (*.wav)"));
    // The model still holds the hint from the iPod format. A format without video must replace
    // "512 Kbps" with an empty hint, not leave it standing.
    model.ComboVideoQualityMouseEnter();
    EXPECT_EQ(model.ComboVideoQuality.Hint(), "");
}

}  // namespace
}  // namespace vellasto

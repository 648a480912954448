// Choosing formats: the settings combos each choice leaves behind, separator lines, the
// video controls of audio-only formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/format_list.h"
#include "profiles/settings_lists.h"
#include "profiles/settings_model.h"

namespace vellasto {
namespace {

// Copies a constant table into the vector of strings that Items() is compared with. Being a
// template, it takes any list with begin and end, so the tables need not share a type.
template <typename List>
std::vector<std::string> Strings(const List& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

TEST(FormatChoice, StartsWithTheListFilledAndNothingApplied) {
    SettingsModel model;
    // The count includes the five separator lines, so 51 of the 56 items are formats.
    EXPECT_EQ(model.ComboOutputFormat.Count(), 56);
    EXPECT_EQ(model.ComboOutputFormat.ItemIndex(), 0);
    // Item 0 is shown as selected, yet the extension and the bitrate list stay empty until
    // ApplyStartupFormat runs. Code that reads settings before that call finds none.
    EXPECT_EQ(model.OutputExt(), "");
    EXPECT_EQ(model.LastFormatIndex(), 0);
    EXPECT_EQ(model.ComboVideoQuality.Text(), "Normal");
    EXPECT_EQ(model.ComboAudioQuality.Text(), "Normal");
    EXPECT_EQ(model.ComboAspectRatio.Items(), Strings(AspectRatioItems));
    EXPECT_EQ(model.ComboLetterBox.Text(), "None");
    EXPECT_EQ(model.ComboVideoBitrate.Count(), 0);

    model.ApplyStartupFormat();  // item 0: 3GP at "Normal"
    EXPECT_EQ(model.OutputExt(), "3GP");
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "128 Kbps");
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "7400 bps");
}

TEST(FormatChoice, SeparatorRestoresThePreviousChoiceAndChangesNothing) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("FLV - Flash Flv Video (*.flv)"));
    model.ComboVideoSize.SelectText("640 x 480");
    // The revision is kept as well as the text, because a refill that ended on the same size would
    // show only there.
    const uint64_t sizeRevision = model.ComboVideoSize.Revision();

    // Index 17 is the first separator. The refused choice puts the combo back on 7, the index that
    // LastFormatIndex still holds.
    EXPECT_FALSE(model.SelectOutputFormat(17));
    EXPECT_EQ(model.ComboOutputFormat.ItemIndex(), 7);
    EXPECT_EQ(model.ComboOutputFormat.Text(), "FLV - Flash Flv Video (*.flv)");
    EXPECT_EQ(model.LastFormatIndex(), 7);
    EXPECT_EQ(model.OutputExt(), "FLV");
    EXPECT_EQ(model.ComboVideoSize.Text(), "640 x 480");
    EXPECT_EQ(model.ComboVideoSize.Revision(), sizeRevision);

    // The separator text itself is no format either.
    EXPECT_FALSE(model.SelectOutputFormat(SeparatorLine));
    EXPECT_EQ(model.ComboOutputFormat.ItemIndex(), 7);
    // Nor is a text that is not a list line (the command line's typo).
    EXPECT_FALSE(model.SelectOutputFormat("FLV"));
    EXPECT_EQ(model.ComboOutputFormat.ItemIndex(), 7);
}

TEST(FormatChoice, NoSelectionRestoresThePreviousChoice) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("RA - Real Audio (*.ra)"));
    // -1 means that nothing is selected. It is refused like a separator, and the last valid format
    // is shown again.
    EXPECT_FALSE(model.SelectOutputFormat(-1));
    EXPECT_EQ(model.ComboOutputFormat.Text(), "RA - Real Audio (*.ra)");
    // 48 is the separator between the catalogue lines, which end at 47, and today's formats.
    EXPECT_FALSE(model.SelectOutputFormat(48));
    EXPECT_EQ(model.ComboOutputFormat.ItemIndex(), 23);
}

TEST(FormatChoice, LastRowOfTheCatalogue) {
    SettingsModel model;
    // This is kind 74, the last catalogue row, but it sits at list index 45: the list has an order
    // of its own, so kinds and indexes must not be mixed.
    ASSERT_TRUE(model.SelectOutputFormat("Xbox360 MPEG2 Video (*.mpg)"));
    EXPECT_EQ(model.OutputExt(), "MPG");
    EXPECT_EQ(model.LastFormatIndex(), 45);
    EXPECT_EQ(model.ComboVideoCodec.Items(), (std::vector<std::string>{"MPEG2VIDEO"}));
    EXPECT_EQ(model.ComboAudioCodec.Items(), (std::vector<std::string>{"mp2", "ac3"}));
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "2000 Kbps");
    EXPECT_EQ(model.ComboVideoFramerate.Text(), "25.0 fps");
}

TEST(FormatChoice, ZuneWmvTwiceWithAnotherFormatBetween) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("Zune WMV Windows Media Video (*.wmv)"));
    ASSERT_TRUE(model.SelectOutputFormat("FLV - Flash Flv Video (*.flv)"));
    ASSERT_TRUE(model.SelectOutputFormat("Zune WMV Windows Media Video (*.wmv)"));
    // Coming back to a format fills its lists again from the set, so nothing of the FLV choice in
    // between may remain.
    EXPECT_EQ(model.ComboVideoFramerate.Items(), Strings(StandardFrameRates));
    EXPECT_EQ(model.ComboVideoFramerate.Text(), "Auto");
}

TEST(FormatChoice, AacAfter3gpShowsNoAmrItems) {
    SettingsModel model;
    // 3GP comes first because it fills the audio combos with AMR items in bps. AAC then has to
    // replace the items as well as the selection.
    ASSERT_TRUE(model.SelectOutputFormat("3GP - Mobile Video Format (*.3gp)"));
    ASSERT_TRUE(model.SelectOutputFormat("AAC - Advance Audio Coding (*.aac)"));
    EXPECT_EQ(model.ComboAudioBitrate.Items(), Strings(StandardAudioBitrates));
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "128 Kbps");
    EXPECT_EQ(model.ComboSamplingRate.Items(), Strings(StandardSampleRates));
    EXPECT_EQ(model.ComboSamplingRate.Text(), "48000 Hz");
    EXPECT_EQ(model.ComboAudioCodec.Items(), (std::vector<std::string>{"aac"}));
}

TEST(FormatChoice, KeptChannelChoiceSurvivesAnArchosFormat) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("AVI - Audio Video Interleave (*.avi)"));
    ASSERT_TRUE(model.ComboAudioChannels.SelectText("Mono"));
    // Mono and aspect item 2 are picked by hand here. The Archos set keeps both combos, so the
    // same choices must still be there after the switch.
    model.ComboAspectRatio.SetItemIndex(2);
    ASSERT_TRUE(model.SelectOutputFormat("Archos AV700 (*.avi)"));
    EXPECT_EQ(model.ComboAudioChannels.Text(), "Mono");
    EXPECT_EQ(model.ComboAspectRatio.ItemIndex(), 2);
    // A format whose set selects "Stereo" and "Original" resets both.
    ASSERT_TRUE(model.SelectOutputFormat("MOV - QuickTime Video (*.mov)"));
    EXPECT_EQ(model.ComboAudioChannels.Text(), "Stereo");
    EXPECT_EQ(model.ComboAspectRatio.Text(), "Original");
    // 3GP selects "Mono" itself.
    ASSERT_TRUE(model.SelectOutputFormat("3G2 - Mobile Video Format (*.3g2)"));
    EXPECT_EQ(model.ComboAudioChannels.Text(), "Mono");
}

TEST(FormatChoice, TodaysFormatsOfferTheSourcesChannelsAndTheOthersGetTheirListBack) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("MP4 - H.264 / AAC (any device)"));
    // Today's formats replace the channel list itself, not just its selection, so a later format
    // has to put the fixed list back even when its set keeps the choice.
    EXPECT_EQ(model.ComboAudioChannels.Items(), Strings(SourceChannelItems));
    EXPECT_EQ(model.ComboAudioChannels.Text(), "Original");
    // An Archos set keeps the channel choice: "Original" is not in its list, so "Stereo".
    ASSERT_TRUE(model.SelectOutputFormat("Archos AV700 (*.avi)"));
    EXPECT_EQ(model.ComboAudioChannels.Items(), Strings(AudioChannelItems));
    EXPECT_EQ(model.ComboAudioChannels.Text(), "Stereo");
    // A mono choice made for today's format survives the way back.
    ASSERT_TRUE(model.SelectOutputFormat("WebM - VP9 / Opus"));
    // "Mono" is in both channel lists, so the choice can be carried over by its text when the list
    // is swapped. "Original" above could not, which is why it fell back to "Stereo".
    ASSERT_TRUE(model.ComboAudioChannels.SelectText("Mono"));
    ASSERT_TRUE(model.SelectOutputFormat("Archos AV700 (*.avi)"));
    EXPECT_EQ(model.ComboAudioChannels.Text(), "Mono");
}

TEST(FormatChoice, AudioOnlyFormatsEmptyTheVideoCombos) {
    for (std::string_view name : AudioOnlyListFormats) {
        SCOPED_TRACE(std::string(name));
        SettingsModel model;
        // A video format goes first so that the four video combos hold items. On a new model they
        // would already be empty and the checks below would prove nothing.
        ASSERT_TRUE(model.SelectOutputFormat("PS3 Video (*.mp4)"));
        if (name == "AU - SUN Audio (*.au)") {
            continue;  // not offered in the list
        }
        ASSERT_TRUE(model.SelectOutputFormat(name));
        for (const ComboModel* combo : {&model.ComboVideoCodec, &model.ComboVideoSize,
                                        &model.ComboVideoBitrate, &model.ComboVideoFramerate}) {
            EXPECT_EQ(combo->Count(), 0);
            EXPECT_EQ(combo->ItemIndex(), ComboModel::kNoSelection);
            EXPECT_EQ(combo->Text(), "");
        }
        // With no item selected, the frame rate reads as empty text instead of a default such as
        // "Auto".
        EXPECT_EQ(model.ReadFrameRate(), "");
    }
}

TEST(FormatChoice, VideoControlsFollowTheListsAudioOnlySet) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("AAC - Advance Audio Coding (*.aac)"));
    EXPECT_FALSE(model.ComboVideoQuality.Enabled());
    EXPECT_FALSE(model.ComboVideoSize.Enabled());
    EXPECT_FALSE(model.ComboVideoFramerate.Enabled());
    EXPECT_TRUE(model.ComboAudioQuality.Enabled());
    // Only quality, size and frame rate are switched off. The video bitrate combo stays enabled
    // even though an audio-only format empties its list.
    EXPECT_TRUE(model.ComboVideoBitrate.Enabled());

    // ASF switches video off in its options but not in the window.
    ASSERT_TRUE(model.SelectOutputFormat("ASF - Advance Streaming Format (*.asf)"));
    EXPECT_TRUE(model.ComboVideoQuality.Enabled());
    EXPECT_TRUE(model.ComboVideoSize.Enabled());
    EXPECT_TRUE(model.ComboVideoFramerate.Enabled());

    ASSERT_TRUE(model.SelectOutputFormat("OGG - Ogg Vorbis Audio (*.ogg)"));
    EXPECT_FALSE(model.ComboVideoSize.Enabled());
    // A separator choice keeps the state of the format shown again.
    EXPECT_FALSE(model.SelectOutputFormat(26));
    // The refused separator has already put the combo back on OGG, so working out the controls
    // again from the current format must give the same disabled state.
    model.UpdateVideoControlsForFormat();
    EXPECT_FALSE(model.ComboVideoSize.Enabled());
}

TEST(FormatChoice, SingleItemListsOfDeviceFormats) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("iPhone (*.mp4)"));
    EXPECT_EQ(model.ComboVideoSize.Items(), (std::vector<std::string>{"480 x 320"}));
    ASSERT_TRUE(model.SelectOutputFormat("Zune Mpeg4 Video (*.mp4)"));
    EXPECT_EQ(model.ComboVideoFramerate.Items(), (std::vector<std::string>{"29.97 fps"}));
    EXPECT_EQ(model.ComboVideoFramerate.Text(), "29.97 fps");
    // Zune lists have a trailing space in the size and two spaces in the first sampling rate. Both
    // must reach the combos unchanged, because whole texts are compared.
    EXPECT_EQ(model.ComboVideoSize.Text(), "320 x 240 ");
    EXPECT_EQ(model.ComboSamplingRate.Items()[0], "8000  Hz");
    ASSERT_TRUE(model.SelectOutputFormat("PSP Video (*.mp4)"));
    EXPECT_EQ(model.ComboSamplingRate.Items(), (std::vector<std::string>{"24000 Hz"}));
}

TEST(FormatChoice, UnofferedSetsDecidedHere) {
    // FillFormatSettingsFor takes a catalogue row directly, so it also reaches formats that the
    // list does not offer. The lookup returns null for an unknown name, so the names dereferenced
    // here must match the catalogue exactly.
    SettingsModel model;
    // DVD selects its NTSC size.
    model.FillFormatSettingsFor(*FindOutputFormat("DVD - VOB (*.vob)"));
    EXPECT_EQ(model.ComboVideoSize.Count(), 10);
    EXPECT_EQ(model.ComboVideoSize.Text(), "724 x 480");
    EXPECT_EQ(model.OutputExt(), "VOB");
    // A placeholder row only sets the extension.
    const uint64_t revision = model.ComboVideoSize.Revision();
    // This row has no settings set, so the DVD sizes stay in the combo while the extension changes
    // from VOB to MP4.
    model.FillFormatSettingsFor(*FindOutputFormat("Zune - Future Version"));
    EXPECT_EQ(model.OutputExt(), "MP4");
    EXPECT_EQ(model.ComboVideoSize.Revision(), revision);
}

TEST(FormatChoice, FillFormatSettingsReadsTheListText) {
    SettingsModel model;
    model.ComboOutputFormat.SetItemIndex(12);  // restored index: no handler runs
    EXPECT_EQ(model.OutputExt(), "");
    // The format is found through the text the combo shows, here the RM line at index 12, so this
    // applies a restored selection without a new choice by the user.
    model.FillFormatSettings();
    EXPECT_EQ(model.OutputExt(), "RM");
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "384  Kbps");
    EXPECT_EQ(model.LastFormatIndex(), 0) << "only a format choice moves LastFormatIndex";
}

}  // namespace
}  // namespace vellasto

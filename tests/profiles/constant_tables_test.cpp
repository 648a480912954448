// Walks every constant table of the profiles: catalogue, format list, settings sets, named
// lists, quality presets and codec names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "profiles/codec_names.h"
#include "profiles/format_list.h"
#include "profiles/output_formats.h"
#include "profiles/quality_presets.h"
#include "profiles/setting_text.h"
#include "profiles/settings_lists.h"
#include "profiles/settings_sets.h"

namespace vellasto {
namespace {

// Catalogue kind -> item index in the format list, for every offered row.
const std::map<int, int> kOfferedKinds{
    {0, 0},   {1, 1},   {3, 28},  {10, 30}, {13, 29}, {18, 27}, {22, 3},  {23, 4},  {24, 6},
    {25, 5},  {26, 8},  {27, 9},  {28, 10}, {29, 11}, {30, 12}, {31, 16}, {32, 13}, {33, 7},
    {34, 15}, {35, 14}, {37, 18}, {38, 2},  {40, 19}, {41, 21}, {42, 22}, {43, 23}, {44, 24},
    {45, 25}, {46, 20}, {49, 46}, {50, 47}, {53, 40}, {58, 41}, {63, 32}, {64, 33}, {65, 37},
    {66, 38}, {67, 34}, {68, 35}, {69, 36}, {71, 42}, {72, 43}, {73, 44}, {74, 45},
};

// Kinds whose catalogue rows have neither a settings set nor an option rule. The test below
// demands both for every other kind, so a row that gains settings must leave this set in the same
// change.
const std::set<int> kPlaceholderKinds{2, 16, 17, 21, 47, 48, 52, 57, 62};

TEST(OutputFormatCatalogue, EveryRowIsConsistent) {
    // 82 rows in all: kinds 0 to 74 are the catalogue proper, and kinds 75 to 81 are today's
    // formats, which use the Modern rule.
    ASSERT_EQ(OutputFormats.size(), 82u);
    ASSERT_EQ(kCatalogueFormatCount, 75u);
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < OutputFormats.size(); ++i) {
        const TheAVCodec& row = OutputFormats[i];
        SCOPED_TRACE(std::string(row.Name));
        // Kind must equal the row's position. Inserting a row in the middle would shift all later
        // kinds, and with them the preset table, which is compared with this one index by index.
        EXPECT_EQ(row.Kind, static_cast<int32_t>(i));
        // The name is the lookup key, so two rows with the same name could not both be found.
        EXPECT_TRUE(names.insert(row.Name).second) << "duplicate name";
        EXPECT_FALSE(row.Ext.empty());
        EXPECT_EQ(row.Ext.find('.'), std::string_view::npos);
        EXPECT_EQ(LowerCase(row.Ext), LowerCase(std::string(row.Ext)));
        for (char c : row.Ext) {
            EXPECT_FALSE(c >= 'a' && c <= 'z') << "extension must be upper case";
        }
        // This compares addresses: the lookup has to return the table's own row, not just one with
        // equal fields.
        EXPECT_EQ(FindOutputFormat(row.Name), &row);
        const bool placeholder = kPlaceholderKinds.count(row.Kind) != 0;
        // Comparing two booleans checks both directions: a placeholder must have no settings, and
        // a row without settings must be listed as a placeholder. The next line does the same for
        // the rule.
        EXPECT_EQ(row.Settings == SettingsSetId::None, placeholder);
        EXPECT_EQ(row.Rule == OptionRule::None, placeholder);
        if (!placeholder) {
            // Id and variant are looked up as a pair, so a mistyped variant fails here even when
            // its id exists.
            EXPECT_NE(FindSettingsSet(row.Settings, row.Variant), nullptr)
                << "no settings set for its variant";
        }
        // This also works both ways: row 74 must not use the Modern rule and row 75 must.
        EXPECT_EQ(row.Rule == OptionRule::Modern, i >= kCatalogueFormatCount);
        const bool amrPhone = row.Kind <= 1;
        const bool aacDevice = row.Kind >= 3 && row.Kind <= 15;
        if (!placeholder) {
            EXPECT_EQ(row.Rule == OptionRule::AmrPhone, amrPhone);
            EXPECT_EQ(row.Rule == OptionRule::AacDevice, aacDevice);
        }
    }
    EXPECT_EQ(FindOutputFormat("ipod (*.mp4)"), nullptr) << "lookups are case-sensitive";
    EXPECT_EQ(FindOutputFormat(SeparatorLine), nullptr);
}

// The catalogue's 48 lines keep their item indexes (stored settings refer to them); today's
// formats follow in a sixth group.
TEST(FormatList, FortyEightLinesOfferFortyFourFormatsInFiveGroups) {
    // The separator is 14 spaces followed by 41 dashes, 55 characters in all. The three checks
    // together fix the whole text.
    EXPECT_EQ(SeparatorLine.size(), 55u);
    EXPECT_EQ(SeparatorLine.find_first_not_of(' '), 14u);
    EXPECT_EQ(SeparatorLine.substr(14).find_first_not_of('-'), std::string_view::npos);

    // 56 lines are the 48 catalogue lines, one more separator and the 7 formats of today.
    ASSERT_EQ(FormatListLines.size(), 56u);
    ASSERT_EQ(kCatalogueListLineCount, 48u);
    std::vector<int> separators;
    std::map<int, int> offered;  // kind -> index
    for (std::size_t i = 0; i < kCatalogueListLineCount; ++i) {
        const std::string_view line = FormatListLines[i];
        if (IsSeparatorLine(line)) {
            EXPECT_EQ(line, SeparatorLine);
            separators.push_back(static_cast<int>(i));
            // All separators share one text, so it cannot tell which line is meant, and the lookup
            // answers -1 instead of the first match.
            EXPECT_EQ(FindFormatListIndex(line), -1);
            continue;
        }
        const TheAVCodec* row = FindOutputFormat(line);
        ASSERT_NE(row, nullptr) << line;
        // emplace reports false when the kind is already in the map, so a format listed twice
        // fails here.
        EXPECT_TRUE(offered.emplace(row->Kind, static_cast<int>(i)).second);
        EXPECT_EQ(FindFormatListIndex(line), static_cast<int>(i));
    }
    // Four separators cut the 48 lines into groups of 17, 8, 4, 7 and 8 formats, which add up to
    // 44. Moving any line changes the indexes checked here and in the map.
    EXPECT_EQ(separators, (std::vector<int>{17, 26, 31, 39}));
    EXPECT_EQ(offered, kOfferedKinds);
    EXPECT_EQ(FormatListLines[0], "3GP - Mobile Video Format (*.3gp)");
    EXPECT_EQ(FormatListLines[47], "Zune WMV Windows Media Video (*.wmv)");
}

TEST(FormatList, TodaysFormatsFollowInAGroupOfTheirOwn) {
    EXPECT_EQ(FormatListLines[kCatalogueListLineCount], SeparatorLine);
    // Index 48 holds the separator, so the formats start at 49. That line must be kind 75 + 49 -
    // 48 - 1 = 75, and the last line, 55, must be kind 81.
    for (std::size_t i = kCatalogueListLineCount + 1; i < FormatListLines.size(); ++i) {
        const TheAVCodec* row = FindOutputFormat(FormatListLines[i]);
        ASSERT_NE(row, nullptr) << FormatListLines[i];
        // In catalogue order, one line each.
        EXPECT_EQ(row->Kind,
                  static_cast<int32_t>(kCatalogueFormatCount + i - kCatalogueListLineCount - 1));
        EXPECT_EQ(row->Rule, OptionRule::Modern);
    }
}

TEST(FormatList, AudioOnlyNamesAreCatalogueRows) {
    // The audio-only formats are named by text, so renaming a catalogue row without changing this
    // list would leave an entry that matches nothing.
    for (std::string_view name : AudioOnlyListFormats) {
        EXPECT_NE(FindOutputFormat(name), nullptr) << name;
    }
}

TEST(FormatList, ExtensionLookupFindsEveryOfferedFormatOfThatExtension) {
    // The result holds list indexes in rising order, not kinds. Letter case and a leading dot in
    // the argument make no difference, as "wmv" and ".3GP" show.
    EXPECT_EQ(FindFormatListIndexesByExt("wmv"), (std::vector<int>{16, 43, 47}));
    EXPECT_EQ(FindFormatListIndexesByExt(".3GP"), (std::vector<int>{0, 36}));
    EXPECT_EQ(FindFormatListIndexesByExt("VOB"), std::vector<int>{}) << "DVD is not offered";
    std::size_t total = 0;
    for (std::string_view ext :
         {"3GP", "3G2", "ASF", "AVI", "FLV", "MOV", "MP4", "MPG",  "RM",  "SWF",  "WMV", "AAC",
          "M4A", "MP2", "MP3", "OGG", "RA",  "WAV", "WMA", "WEBM", "MKV", "FLAC", "OPUS"}) {
        total += FindFormatListIndexesByExt(ext).size();
    }
    // 44 catalogue formats plus 7 of today make 51. Each format has one extension and counts once,
    // so a new format with an extension not named above makes the total fall short of the list.
    EXPECT_EQ(total, 51u);
    EXPECT_EQ(FindFormatListIndexesByExt("webm"), (std::vector<int>{51, 52}));
}

// A Select action brings no items of its own, so its text must already be in the combo's fixed
// list. This tells whether it is there.
bool IsFixedChannelItem(std::string_view text) {
    return std::find(AudioChannelItems.begin(), AudioChannelItems.end(), text) !=
           AudioChannelItems.end();
}

bool IsFixedAspectItem(std::string_view text) {
    return std::find(AspectRatioItems.begin(), AspectRatioItems.end(), text) !=
           AspectRatioItems.end();
}

// Checks that an action's fields agree with its kind: only a refill carries items, its default
// must be one of them, and no item may appear twice. The ASSERT inside leaves only this helper, so
// the caller still goes on to the set's other combos.
void ExpectWellFormed(const ComboAction& action, const char* combo) {
    SCOPED_TRACE(combo);
    switch (action.Action) {
        case ComboAction::Kind::Refill: {
            ASSERT_FALSE(action.Items.empty());
            EXPECT_NE(std::find(action.Items.begin(), action.Items.end(), action.Selected),
                      action.Items.end())
                << "default item " << action.Selected << " is not in the list";
            std::set<std::string_view> unique(action.Items.begin(), action.Items.end());
            EXPECT_EQ(unique.size(), action.Items.size()) << "duplicate item";
            break;
        }
        case ComboAction::Kind::Select:
        case ComboAction::Kind::Keep:
        case ComboAction::Kind::Empty:
            EXPECT_TRUE(action.Items.empty());
            break;
    }
}

TEST(SettingsSets, EverySetIsWellFormedAndUsed) {
    std::set<std::pair<SettingsSetId, std::string_view>> keys;
    for (const SettingsSet& set : SettingsSets()) {
        SCOPED_TRACE(std::to_string(static_cast<int>(set.Id)) + " " + std::string(set.Variant));
        // Sets are keyed by id and variant together, so the same id may come back with another
        // variant, but a repeated pair would hide one of the two sets from the lookup.
        EXPECT_TRUE(keys.emplace(set.Id, set.Variant).second) << "duplicate set";
        ExpectWellFormed(set.VideoCodec, "video codec");
        ExpectWellFormed(set.VideoSize, "video size");
        ExpectWellFormed(set.VideoBitrate, "video bitrate");
        ExpectWellFormed(set.VideoFramerate, "frame rate");
        ExpectWellFormed(set.AudioCodec, "audio codec");
        ExpectWellFormed(set.AudioBitrate, "audio bitrate");
        ExpectWellFormed(set.SamplingRate, "sampling rate");
        // Only the fixed lists are selected without refilling; they are never refilled.
        for (const ComboAction* action :
             {&set.VideoCodec, &set.VideoSize, &set.VideoBitrate, &set.VideoFramerate,
              &set.AudioCodec, &set.AudioBitrate, &set.SamplingRate}) {
            // These seven lists differ between formats. Keeping one would leave the previous
            // format's items on show, such as AMR bitrates after a change from 3GP to AAC.
            EXPECT_NE(action->Action, ComboAction::Kind::Select);
            EXPECT_NE(action->Action, ComboAction::Kind::Keep) << "every set sets its lists";
        }
        // Channels have three permitted forms: keep the choice, select from the fixed list, or
        // refill with the complete SourceChannelItems and "Original" selected. The four-iterator
        // std::equal compares lengths too, so a shortened list fails.
        EXPECT_TRUE(set.AudioChannels.Action == ComboAction::Kind::Keep ||
                    (set.AudioChannels.Action == ComboAction::Kind::Select &&
                     IsFixedChannelItem(set.AudioChannels.Selected)) ||
                    (set.AudioChannels.Action == ComboAction::Kind::Refill &&
                     std::equal(set.AudioChannels.Items.begin(), set.AudioChannels.Items.end(),
                                SourceChannelItems.begin(), SourceChannelItems.end()) &&
                     set.AudioChannels.Selected == "Original"));
        // The aspect ratio list is the same for every format, so a set may keep or select an item
        // but never refill it.
        EXPECT_TRUE(set.AspectRatio.Action == ComboAction::Kind::Keep ||
                    (set.AspectRatio.Action == ComboAction::Kind::Select &&
                     IsFixedAspectItem(set.AspectRatio.Selected)));
        // Video lists are either all emptied (audio-only) or all filled.
        const bool emptied = set.VideoCodec.Action == ComboAction::Kind::Empty;
        EXPECT_EQ(set.VideoSize.Action == ComboAction::Kind::Empty, emptied);
        EXPECT_EQ(set.VideoBitrate.Action == ComboAction::Kind::Empty, emptied);
        EXPECT_EQ(set.VideoFramerate.Action == ComboAction::Kind::Empty, emptied);
        EXPECT_NE(set.AudioCodec.Action, ComboAction::Kind::Empty);

        // EveryRowIsConsistent goes from each row to its set; this goes from each set back to a
        // row. Together they catch a set left over after its last row was moved elsewhere.
        const bool used =
            std::any_of(OutputFormats.begin(), OutputFormats.end(), [&](const TheAVCodec& row) {
                return row.Settings == set.Id && row.Variant == set.Variant;
            });
        EXPECT_TRUE(used) << "no catalogue row uses this set";
    }
}

TEST(SettingsLists, NamedListsKeepTheirExactTexts) {
    // Whole-text matching of the presets depends on these spellings.
    EXPECT_EQ(StandardSampleRatesSpaced[0], "8000  Hz");
    EXPECT_EQ(StandardSampleRates[0], "8000 Hz");
    // The loop starts at 1 because the two lists differ only in their first item, "8000 Hz" with
    // one space or with two.
    for (std::size_t i = 1; i < StandardSampleRates.size(); ++i) {
        EXPECT_EQ(StandardSampleRates[i], StandardSampleRatesSpaced[i]);
    }
    EXPECT_EQ(AspectRatioItems[1], "4:3 (Standard)");
    EXPECT_EQ(FullVideoSizes.front(), "Original Video Size");
    EXPECT_EQ(FlashVideoSizes.front(), "Original Video Size");
    EXPECT_EQ(StandardFrameRates.front(), "Auto");
    EXPECT_EQ(FlashFrameRates.front(), "Auto");
    EXPECT_EQ(DiscFrameRates[3], "29.97 fps [NTSC]");
    const SettingsSet* rm = FindSettingsSet(SettingsSetId::Rm, "");
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(rm->VideoBitrate.Items[0], "384  Kbps");
    const SettingsSet* zune = FindSettingsSet(SettingsSetId::ZuneWmv, "");
    ASSERT_NE(zune, nullptr);
    // The trailing space belongs to the item. Text selection compares whole texts, so "320 x 240"
    // without it would not select this entry.
    EXPECT_EQ(zune->VideoSize.Selected, "320 x 240 ");

    // Every bitrate item of every list reads as a number with a unit.
    for (const auto* list : {&StandardAudioBitrates, &GeneralVideoBitrates, &AviVideoBitrates}) {
        for (std::string_view item : *list) {
            // LeadingNumber strips the unit before the parse, so "128 Kbps" reads as 128.
            EXPECT_GT(ReadDecimalInteger(LeadingNumber(item)), 0) << item;
            EXPECT_NE(item.find(" Kbps"), std::string_view::npos) << item;
        }
    }
    // AMR rates are listed in bps, as in "7400 bps", so they need a loop of their own.
    for (std::string_view item : AmrBitrates) {
        EXPECT_GT(ReadDecimalInteger(LeadingNumber(item)), 0) << item;
        // The space before the unit matters: a bare "bps" would also be found inside "Kbps".
        EXPECT_NE(item.find(" bps"), std::string_view::npos) << item;
    }
}

TEST(QualityPresetTable, RowsFollowTheCatalogue) {
    // Both tables have 82 rows and share their indexes, while the loop below compares only the 75
    // catalogue rows.
    ASSERT_EQ(QualityPresets.size(), OutputFormats.size());
    for (std::size_t i = 0; i < kCatalogueFormatCount; ++i) {
        const Quality& row = QualityPresets[i];
        SCOPED_TRACE(std::string(row.Name));
        EXPECT_EQ(row.Kind, static_cast<int32_t>(i));
        EXPECT_EQ(row.Ext, OutputFormats[i].Ext);
        // Row 70 has a preset name of its own, so it is compared with that text and left out of
        // the lookup by name.
        if (i == 70) {
            EXPECT_EQ(row.Name, "BlackBerry AMR Audio");
        } else {
            EXPECT_EQ(row.Name, OutputFormats[i].Name);
            EXPECT_EQ(FindQualityPreset(row.Name), &row);
        }
        // Kinds 37 to 48 are audio formats, except 38. Their video rates must read as zero, and
        // the comparison below also fails if any other row has a zero video rate.
        const bool audioOnly = (i >= 37 && i <= 48 && i != 38);
        for (std::size_t level = 0; level < kQualityLevelCount; ++level) {
            const int32_t video = ReadDecimalInteger(row.VideoRates[level]);
            EXPECT_EQ(video == 0, audioOnly) << "level " << level;
            EXPECT_GT(ReadDecimalInteger(row.AudioRates[level]), 0);
            // Level 0 is the highest quality, and rates may stay equal but never rise from one
            // level to the next. Row 0 therefore has its top audio rate, 12200, at level 0.
            if (level > 0) {
                EXPECT_LE(video, ReadDecimalInteger(row.VideoRates[level - 1]));
                EXPECT_LE(ReadDecimalInteger(row.AudioRates[level]),
                          ReadDecimalInteger(row.AudioRates[level - 1]));
            }
        }
    }
    EXPECT_EQ(QualityPresets[30].VideoRates[2], "384");
    EXPECT_EQ(QualityPresets[0].AudioRates[0], "12200");
}

TEST(CodecNames, ItemsBecomeTheEngineEncoderNames) {
    struct Case {
        std::string_view item;
        std::string_view video;
        std::string_view audio;
    };
    // Every item goes through both mappings, even where it belongs to only one. "H264" becomes
    // "libx264" for video but is merely lowered to "h264" for audio, and "aac" turns into
    // "libfaac" only as audio. "XVID" and "XVid" give the same result, so letter case must not
    // matter.
    const Case cases[] = {
        {"MPEG4", "mpeg4", "mpeg4"},
        {"H264", "libx264", "h264"},
        {"XVID", "libxvid", "xvid"},
        {"XVid", "libxvid", "xvid"},
        {"H263", "h263", "h263"},
        {"MPEG1VIDEO", "mpeg1video", "mpeg1video"},
        {"RAWVIDEO", "rawvideo", "rawvideo"},
        {"mpeg4aac", "mpeg4aac", "libfaac"},
        {"aac", "aac", "libfaac"},
        {"mp3", "mp3", "libmp3lame"},
        {"amr_nb", "amr_nb", "libamr_nb"},
        {"pcm_s16be", "pcm_s16be", "pcm_s16be"},
        {"vorbis", "vorbis", "vorbis"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EngineVideoCodecName(c.item), c.video) << c.item;
        EXPECT_EQ(EngineAudioCodecName(c.item), c.audio) << c.item;
    }
}

}  // namespace
}  // namespace vellasto

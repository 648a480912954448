// The command line's parts: arguments, choosing list items by part of their text, reports.
#include <gtest/gtest.h>

#include "cli/choice_matching.h"
#include "cli/cli_options.h"
#include "cli/format_settings.h"
#include "cli/terminal_view.h"

namespace vellasto::cli {
namespace {

TEST(CommandLine, ReadsOptionsAndFiles) {
    std::string error;
    const auto options =
        ParseCommandLine({"-f", "iPod", "--video-quality=Lowest", "--volume", "10", "-o", "/out",
                          "--jobs", "2", "--overwrite", "--json", "a.rm", "--", "-odd.rm"},
                         &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->Format, "iPod");
    EXPECT_EQ(options->VideoQuality, "Lowest");
    EXPECT_EQ(options->Volume, 10);
    EXPECT_EQ(options->OutputDir, "/out");
    EXPECT_EQ(options->Jobs, 2);
    EXPECT_TRUE(options->Overwrite);
    EXPECT_TRUE(options->Json);
    EXPECT_EQ(options->Inputs, (std::vector<std::string>{"a.rm", "-odd.rm"}));
}

TEST(CommandLine, RefusesBadUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},                    // nothing to convert
        {"--bogus", "a.rm"},   // unknown option
        {"a.rm", "--format"},  // value missing
        {"--volume", "11", "a.rm"},
        {"--jobs", "0", "a.rm"},
        {"--jobs", "two", "a.rm"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_TRUE(ParseCommandLine({"--list-formats"}, &error));  // needs no files
}

TEST(ChoiceMatching, ExactThenPartsAndAmbiguity) {
    const std::vector<std::string> items = {
        "Original Video Size", "320 x 240 (VGA)", "352 x 240", "640 x 480", "", "Auto"};
    EXPECT_EQ(MatchChoice(items, "352 x 240").Index, 2);
    EXPECT_EQ(MatchChoice(items, "640x480").Index, 3);  // blanks and case do not matter
    EXPECT_EQ(MatchChoice(items, "vga").Index, 1);
    EXPECT_EQ(MatchChoice(items, "320x240").Index, 1);  // without its bracketed part
    EXPECT_EQ(MatchChoice(items, "original").Index, 0);
    EXPECT_EQ(MatchChoice(items, "AUTO").Index, 5);
    const ChoiceMatch ambiguous = MatchChoice(items, "240");
    EXPECT_EQ(ambiguous.Index, -1);
    EXPECT_EQ(ambiguous.Candidates, (std::vector<std::string>{"320 x 240 (VGA)", "352 x 240"}));
    EXPECT_EQ(MatchChoice(items, "999").Index, -1);
    EXPECT_TRUE(MatchChoice(items, "999").Candidates.empty());
    EXPECT_EQ(MatchChoice(items, "").Index, -1);
}

TEST(FormatChoice, OffersTheFortyFourFormatsInListOrder) {
    const auto names = OfferedFormatNames();
    ASSERT_EQ(names.size(), 44u);
    EXPECT_EQ(names.front(), "3GP - Mobile Video Format (*.3gp)");
    EXPECT_EQ(names[17], "AAC - Advance Audio Coding (*.aac)");
    EXPECT_EQ(names.back(), "Zune WMV Windows Media Video (*.wmv)");
    EXPECT_EQ(names[MatchChoice(names, "iPod").Index], "iPod (*.mp4)");  // not "iPod Touch"
    EXPECT_EQ(names[MatchChoice(names, "ipod touch").Index], "iPod Touch (*.mp4)");
}

TEST(FormatChoice, SettingsGoIntoTheModelByTheirTexts) {
    CliOptions options;
    options.Format = "PSP";
    options.VideoQuality = "lowest";
    options.AudioQuality = "Highest";
    options.Size = "480 x 272";
    options.Channels = "mono";
    options.Aspect = "16:9";
    options.LetterBox = true;
    SettingsModel model;
    std::string error;
    ASSERT_TRUE(ApplyFormatSettings(options, model, &error)) << error;
    EXPECT_EQ(model.ComboOutputFormat.Text(), "PSP Video (*.mp4)");
    EXPECT_EQ(model.OutputExt(), "MP4");
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "128 Kbps");
    EXPECT_EQ(model.ComboAudioBitrate.Text(), "160 Kbps");
    EXPECT_EQ(model.ComboVideoSize.Text(), "480 x 272");
    EXPECT_EQ(model.ComboAudioChannels.Text(), "Mono");
    EXPECT_EQ(model.ComboAspectRatio.ItemIndex(), 2);
    EXPECT_EQ(model.ComboLetterBox.Text(), "LetterBox");
}

TEST(FormatChoice, WithoutAFormatTheWindowsFirstOneIsUsed) {
    SettingsModel model;
    std::string error;
    ASSERT_TRUE(ApplyFormatSettings(CliOptions{}, model, &error)) << error;
    EXPECT_EQ(model.ComboOutputFormat.Text(), "3GP - Mobile Video Format (*.3gp)");
}

TEST(FormatChoice, UnknownOrAmbiguousChoicesAreExplained) {
    struct Case {
        CliOptions options;
        const char* expected;
    };
    std::vector<Case> cases(4);
    cases[0].options.Format = "avi";
    cases[0].expected = "is ambiguous";
    cases[1].options.Format = "Betamax";
    cases[1].expected = "no output format matches";
    cases[2].options.Format = "MP3";
    cases[2].options.Size = "320 x 240";
    cases[2].expected = "is not offered; the format offers none";
    cases[3].options.Format = "MP4 - MPEG4";
    cases[3].options.FrameRate = "17 fps";
    cases[3].expected = "\"Auto\", \"14.985 fps\"";
    for (const Case& c : cases) {
        SettingsModel model;
        std::string error;
        EXPECT_FALSE(ApplyFormatSettings(c.options, model, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(Reports, SummaryTableAndJsonLines) {
    const std::vector<FileResult> results = {
        {"/in/a.rm", "Done", "/out/a.mp4", ""},
        {"/in/b \"q\".rm", "Fail", "", "b.rm: no such file or directory"},
    };
    EXPECT_EQ(SummaryTable(results),
              "File          Result  Output  Reason\n"
              "/in/a.rm      Done    a.mp4\n"
              "/in/b \"q\".rm  Fail            b.rm: no such file or directory\n"
              "1 of 2 file(s) converted.\n");
    EXPECT_EQ(JsonResults(results),
              "{\"file\": \"/in/a.rm\", \"result\": \"Done\", \"output\": \"/out/a.mp4\", "
              "\"reason\": \"\"}\n"
              "{\"file\": \"/in/b \\\"q\\\".rm\", \"result\": \"Fail\", \"output\": \"\", "
              "\"reason\": \"b.rm: no such file or directory\"}\n");
    EXPECT_EQ(FormatClock(83), "1:23");
    EXPECT_EQ(FormatClock(3723), "1:02:03");
}

}  // namespace
}  // namespace vellasto::cli

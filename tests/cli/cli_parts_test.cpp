// The command line's parts: arguments, choosing list items by part of their text, reports.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/json_value.h"
#include "cli/choice_matching.h"
#include "cli/cli_options.h"
#include "cli/format_description.h"
#include "cli/format_settings.h"
#include "cli/interrupt.h"
#include "cli/media_facts.h"
#include "cli/terminal_view.h"
#include "cli/utf8_text.h"

namespace vellasto::cli {
namespace {

// Covers a value after a blank and after "=", switches without a value, and "--", after which
// "-odd.rm" is a file although it starts with a dash.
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

// Only refusal and a non-empty message are checked here; the wording has its own test. Volume 10
// is accepted above, so 11 is the first value past the range.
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

// The GNU forms of the same options all read alike; options may follow the files.
TEST(CommandLine, GnuFormsOfOptions) {
    // Short options may carry their value directly ("-j2"), and a long name may be cut as long as
    // it still fits one option only: "--jo" is enough for --jobs.
    const std::vector<std::vector<std::string>> forms = {
        {"-j2", "-ofolder", "-fMP3", "a.rm"},
        {"--jobs=2", "--output-dir=folder", "--format=MP3", "a.rm"},
        {"--jo", "2", "--output", "folder", "--form", "MP3", "a.rm"},  // abbreviations
        {"a.rm", "-j", "2", "-o", "folder", "-f", "MP3"},
    };
    for (const auto& args : forms) {
        std::string error;
        const auto options = ParseCommandLine(args, &error);
        ASSERT_TRUE(options) << args[0] << ": " << error;
        EXPECT_EQ(options->Jobs, 2) << args[0];
        EXPECT_EQ(options->OutputDir, "folder") << args[0];
        EXPECT_EQ(options->Format, "MP3") << args[0];
        EXPECT_EQ(options->Inputs, std::vector<std::string>{"a.rm"}) << args[0];
    }
    std::string error;
    // Asking for the version needs no input file, like --list-formats.
    EXPECT_TRUE(ParseCommandLine({"-V"}, &error)->Version);
    // Each "v" in a bundle counts once, giving 3. A lone "-" is taken as an input name and not as
    // an option.
    EXPECT_EQ(ParseCommandLine({"-vvv", "-"}, &error)->Verbosity, 3);
    EXPECT_EQ(ParseCommandLine({"-vvv", "-"}, &error)->Inputs, std::vector<std::string>{"-"});
    const auto listed = ParseCommandLine({"--files-from", "list.txt"}, &error);
    ASSERT_TRUE(listed) << error;  // a list stands for files
    EXPECT_EQ(listed->FilesFrom, "list.txt");
}

// The message has to carry the option as the user can recognize it: an unknown one as typed but
// without its "=value", a known short one by its long name, so "-j" is reported as --jobs. An
// empty value after "=" is invalid for an option that names a file.
TEST(CommandLine, UsageErrorsNameTheOption) {
    const struct {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"--l", "a.rm"}, "unknown or ambiguous option --l"},  // list-formats, log, ...
        {{"--bogus=1", "a.rm"}, "unknown or ambiguous option --bogus"},
        {{"-x", "a.rm"}, "unknown option -x"},
        {{"--json=yes", "a.rm"}, "option --json takes no value"},
        {{"a.rm", "-j"}, "option --jobs needs a value"},
        {{"--files-from="}, "invalid value for --files-from"},
        {{"--log=", "a.rm"}, "invalid value for --log"},
        {{}, "no input files"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// Names are the lines exactly: blanks and carriage returns belong to them, an empty line is
// skipped, a last line needs no line break.
TEST(CommandLine, FileListLinesAreNamesAsWritten) {
    const struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"a.rm\nb.rm\n", {"a.rm", "b.rm"}},   {" lead.rm\ntrail.rm \n", {" lead.rm", "trail.rm "}},
        {"\n\nx.rm\n\n", {"x.rm"}},           {"dos.rm\r\nlast.rm", {"dos.rm\r", "last.rm"}},
        {"bytes\xff.rm\n", {"bytes\xff.rm"}}, {"", {}},
    };
    for (const auto& c : cases) {
        // tmpfile() opens in binary update mode, so carriage returns and the byte 0xff reach the
        // reader unchanged, and the file disappears when closed.
        std::FILE* file = std::tmpfile();
        ASSERT_TRUE(file);
        std::fwrite(c.text.data(), 1, c.text.size(), file);
        // C requires a repositioning call between writing and reading the same stream; without it
        // the reader would also start at the end.
        std::rewind(file);
        EXPECT_EQ(ReadFileList(file), c.names) << c.text;
        std::fclose(file);
    }
}

// Control characters of a name cannot act on the terminal; other text, UTF-8 included, is
// shown as it is.
TEST(Reports, TerminalTextEscapesControlCharacters) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.rm", "plain name.rm"},
        {"caf\xc3\xa9 \xe6\x97\xa5.rm", "caf\xc3\xa9 \xe6\x97\xa5.rm"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\u009b2J"},                  // C1 control in UTF-8
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},  // U+00A0 is text
        {"bad\xff\x9b", "bad\\xff\\x9b"},  // bytes that are not UTF-8
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& c : cases) EXPECT_EQ(TerminalText(c.text), c.shown) << c.shown;
}

// Every offered format describes itself; the text carries what a user chooses by.
TEST(FormatChoice, DescribeGivesContainerCodecsAndBitratesPerLevel) {
    // Walks the whole list, so a format added later has to describe itself with all three levels
    // too.
    for (const std::string& name : OfferedFormatNames()) {
        std::string text;
        std::string error;
        EXPECT_TRUE(DescribeFormat(name, &text, &error)) << name << ": " << error;
        // rfind() with position 0 can only match at the start, so this checks that the first line
        // is the full format name.
        EXPECT_EQ(text.rfind(name + "\n", 0), 0u) << text;
        for (const char* level : {"Highest: ", "Normal: ", "Lowest: "})
            EXPECT_NE(text.find(level), std::string::npos) << name;
    }
    // The short names are resolved like --format, so "ipod" and "mp3" each have to find a single
    // format. An audio format has no size line, and a video format must not be called audio only.
    const struct {
        const char* name;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"ipod",
         {"Container:      .mp4", "Video codec:    MPEG4", "Size:           320 x 240",
          "Highest: 1200 Kbps", "Lowest: 64 Kbps"},
         {"audio only"}},
        {"mp3", {"Container:      .mp3", "Video:          none (audio only)"}, {"Size:"}},
    };
    for (const auto& c : cases) {
        std::string text;
        std::string error;
        ASSERT_TRUE(DescribeFormat(c.name, &text, &error)) << error;
        for (const std::string& part : c.present)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const std::string& part : c.absent)
            EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
    }
    std::string text;
    std::string error;
    // More than one offered name contains "avi", and describing must refuse to pick one.
    EXPECT_FALSE(DescribeFormat("avi", &text, &error));  // ambiguous
    EXPECT_NE(error.find("is ambiguous"), std::string::npos);
}

// Closer matches win over looser ones. "352 x 240" equals one item, "640x480" does so once blanks
// are ignored, "320x240" once the bracketed part is dropped too, and "vga" is merely contained in
// one.
TEST(ChoiceMatching, ExactThenPartsAndAmbiguity) {
    const std::vector<std::string> items = {
        "Original Video Size", "320 x 240 (QVGA)", "352 x 240", "640 x 480", "", "Auto"};
    EXPECT_EQ(MatchChoice(items, "352 x 240").Index, 2);
    EXPECT_EQ(MatchChoice(items, "640x480").Index, 3);  // blanks and case do not matter
    EXPECT_EQ(MatchChoice(items, "vga").Index, 1);
    EXPECT_EQ(MatchChoice(items, "320x240").Index, 1);  // without its bracketed part
    EXPECT_EQ(MatchChoice(items, "original").Index, 0);
    EXPECT_EQ(MatchChoice(items, "AUTO").Index, 5);
    // "240" is contained in two items and equals neither, so the index is -1 and both are returned
    // for the message. No match at all also gives -1, but with an empty candidate list, which is
    // how a caller tells the two apart.
    const ChoiceMatch ambiguous = MatchChoice(items, "240");
    EXPECT_EQ(ambiguous.Index, -1);
    EXPECT_EQ(ambiguous.Candidates, (std::vector<std::string>{"320 x 240 (QVGA)", "352 x 240"}));
    EXPECT_EQ(MatchChoice(items, "999").Index, -1);
    EXPECT_TRUE(MatchChoice(items, "999").Candidates.empty());
    // The list holds an empty item at position 4, yet an empty request must not select it.
    EXPECT_EQ(MatchChoice(items, "").Index, -1);
}

TEST(FormatChoice, OffersTheFortyFourFormatsInListOrderThenTodays) {
    const auto names = OfferedFormatNames();
    // The first 44 names fill positions 0 to 43 and the later ones 44 to 50. The count is asserted
    // first because the fixed positions below rely on it.
    ASSERT_EQ(names.size(), 51u);
    EXPECT_EQ(names.front(), "3GP - Mobile Video Format (*.3gp)");
    EXPECT_EQ(names[17], "AAC - Advance Audio Coding (*.aac)");
    EXPECT_EQ(names[43], "Zune WMV Windows Media Video (*.wmv)");
    EXPECT_EQ(names[44], "MP4 - H.264 / AAC (any device)");
    EXPECT_EQ(names.back(), "Opus - Audio");
    EXPECT_EQ(names[MatchChoice(names, "H.265").Index], "MP4 - H.265 / AAC (smaller)");
    // Without its bracketed part this name equals the request exactly, which beats "iPod Touch",
    // where the request is only a part.
    EXPECT_EQ(names[MatchChoice(names, "iPod").Index], "iPod (*.mp4)");  // not "iPod Touch"
    EXPECT_EQ(names[MatchChoice(names, "ipod touch").Index], "iPod Touch (*.mp4)");
}

// Quality words are turned into the bitrate texts of the chosen format: "lowest" gives 128 Kbps
// video for PSP, and "Highest" gives 160 Kbps audio. The two levels are independent, and case does
// not matter in any of these choices.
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

// Default options must still leave the model with a usable format, the first of the list.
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
    // Each case sets only what it needs and leaves the other options at their defaults, so the
    // message can come from just one choice. An audio format offers no sizes at all, while a frame
    // rate that is not in the list is answered with the values that are.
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
        // A new model for each case keeps the settings of one from reaching the next.
        SettingsModel model;
        std::string error;
        EXPECT_FALSE(ApplyFormatSettings(c.options, model, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// Builds a row from its four text columns. Media facts and log lines keep their defaults, which
// the reports treat as unknown and empty.
FileResult Result(const std::string& file, const std::string& result, const std::string& output,
                  const std::string& reason) {
    FileResult r;
    r.File = file;
    r.Result = result;
    r.Output = output;
    r.Reason = reason;
    return r;
}

TEST(Reports, SummaryTableAndJsonLines) {
    std::vector<FileResult> results = {
        Result("/in/a.rm", "Done", "/out/a.mp4", ""),
        Result("/in/b \"q\".rm", "Fail", "", "b.rm: no such file or directory"),
    };
    // The values are readable, size in bytes, duration and frame rate. The second row sets none,
    // so its facts appear as null in the JSON.
    results[0].InputFacts = {true, 123456, 2.0, 25.0};
    results[0].OutputFacts = {true, 65432, 2.0333, -1.0};
    // A column is as wide as its longest cell plus two blanks: the longer name has 12 characters,
    // so Result starts at column 14. The table shows the output's file name without its folder,
    // and a row ends without padding.
    EXPECT_EQ(SummaryTable(results),
              "File          Result  Output  Reason\n"
              "/in/a.rm      Done    a.mp4\n"
              "/in/b \"q\".rm  Fail            b.rm: no such file or directory\n"
              "1 of 2 file(s) converted.\n");
    // One object per line, with the full output path, escaped quotes and durations rounded to
    // three decimals: 2.0333 becomes 2.033, and 2.0 is written as 2.
    EXPECT_EQ(JsonResults(results),
              "{\"file\": \"/in/a.rm\", \"result\": \"Done\", \"output\": \"/out/a.mp4\", "
              "\"reason\": \"\", \"input_size\": 123456, \"input_duration\": 2, "
              "\"input_frame_rate\": 25, \"output_size\": 65432, \"output_duration\": 2.033}\n"
              "{\"file\": \"/in/b \\\"q\\\".rm\", \"result\": \"Fail\", \"output\": \"\", "
              "\"reason\": \"b.rm: no such file or directory\", \"input_size\": null, "
              "\"input_duration\": null, \"input_frame_rate\": null, \"output_size\": null, "
              "\"output_duration\": null}\n");
    // Hours appear only when there are any, and minutes are padded only after hours: 83 is 1 * 60
    // + 23, and 3723 is 3600 + 2 * 60 + 3.
    EXPECT_EQ(FormatClock(83), "1:23");
    EXPECT_EQ(FormatClock(3723), "1:02:03");
}

TEST(Reports, AFailedFilesLastLogLinesStandUnderItsRow) {
    std::vector<FileResult> results = {Result("a.rm", "Fail", "", "Run failed"),
                                       Result("b.rm", "Done", "/o/b.mp4", ""),
                                       Result("c.rm", "Skip", "/o/c.mp4", "")};
    results[0].LogTail = {"[rv20 @ 0x1] broken frame", "Run failed"};
    // This row is Done, so its log line must not show up in the table.
    results[1].LogTail = {"a line of a good file"};
    // The last line counts skipped files apart from converted ones; the failed one is neither, so
    // three rows give "1 of 3" and "1 skipped".
    EXPECT_EQ(SummaryTable(results),
              "File  Result  Output  Reason\n"
              "a.rm  Fail            Run failed\n"
              "    | [rv20 @ 0x1] broken frame\n"
              "    | Run failed\n"
              "b.rm  Done    b.mp4\n"
              "c.rm  Skip    c.mp4\n"
              "1 of 3 file(s) converted, 1 skipped.\n");
}

// Every line must parse as JSON, and the exact bytes of a name that is not UTF-8 come back.
TEST(Reports, JsonNamesThatAreNotUtf8) {
    const std::vector<std::string> names = {
        "plain.rm",
        "caf\xc3\xa9.rm",    // UTF-8 already
        "caf\xe9.rm",        // Latin-1
        "\xff\xfe.rm",       // never valid
        "a\xed\xa0\x80.rm",  // an encoded surrogate
        "b\xc0\xaf.rm",      // overlong "/"
        "cut\xe2\x82",       // sequence cut short at the end
        "ctrl\x01\x7f.rm",
    };
    for (const std::string& name : names) {
        // The name is passed as the reason as well, so both text fields go through the same
        // handling of bad bytes.
        const std::string line = JsonResults({Result(name, "Fail", "", name)});
        const auto parsed = ParseJson(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_TRUE(IsValidUtf8(line)) << line;
        const JsonValue* bytes = parsed->Find("file_bytes");
        // A valid name is stored as text alone. The byte list appears only when the text cannot
        // carry the name, so its presence tells a reader which of the two to use.
        if (IsValidUtf8(name)) {
            EXPECT_EQ(parsed->Find("file")->Text(), name);
            EXPECT_EQ(bytes, nullptr);
            continue;
        }
        ASSERT_NE(bytes, nullptr) << line;
        // The list holds one integer per byte; casting each back to char has to rebuild the name
        // exactly, although the text field shows U+FFFD in place of what could not be decoded.
        std::string recovered;
        for (const JsonValue& b : bytes->Elements())
            recovered += static_cast<char>(*b.IntegerValue());
        EXPECT_EQ(recovered, name);
        EXPECT_NE(parsed->Find("reason_bytes"), nullptr);
        EXPECT_NE(parsed->Find("file")->Text().find("\xef\xbf\xbd"), std::string::npos);
    }
}

TEST(CommandLine, ShardsCoverEveryFileExactlyOnce) {
    // Includes no files at all and more shards than files, where some shards are empty.
    for (int files = 0; files <= 7; ++files) {
        std::vector<std::string> all;
        for (int i = 0; i < files; ++i) all.push_back("f" + std::to_string(i));
        for (int count = 1; count <= 5; ++count) {
            std::vector<std::string> seen;
            for (int index = 1; index <= count; ++index) {
                // The index counts from 1. The bound below is files / count rounded up: 7 files in
                // 5 shards give (7 + 4) / 5 = 2 at most.
                const auto shard = ShardFiles(all, index, count);
                // Shards differ by one file at most.
                EXPECT_LE(shard.size(), static_cast<size_t>((files + count - 1) / count));
                seen.insert(seen.end(), shard.begin(), shard.end());
            }
            // Joining the shards changes the order, so both lists are sorted before comparing.
            // Repeats are kept in the vector, so a file taken twice fails as surely as one left
            // out.
            std::sort(seen.begin(), seen.end());
            std::vector<std::string> expected = all;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(seen, expected) << files << " files, " << count << " shards";
        }
    }
    // Files are dealt out in turn, not cut into blocks: shard 2 of 2 takes the second and the
    // fourth.
    EXPECT_EQ(ShardFiles({"a", "b", "c", "d", "e"}, 2, 2), (std::vector<std::string>{"b", "d"}));
}

TEST(CommandLine, NewOptionsAndTheirBadValues) {
    std::string error;
    const auto options = ParseCommandLine(
        {"-v", "-v", "--log", "x.log", "--skip-existing", "--shard", "3/4", "a.rm"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->Verbosity, 2);
    EXPECT_EQ(options->LogFile, "x.log");
    EXPECT_TRUE(options->SkipExisting);
    EXPECT_EQ(options->ShardIndex, 3);
    EXPECT_EQ(options->ShardCount, 4);
    // Short bundles and the long form add up: 2 + 1 = 3.
    EXPECT_EQ(ParseCommandLine({"-vv", "--verbose", "a.rm"}, &error)->Verbosity, 3);
    // A shard is index/count with both parts present and numeric, and the index from 1 to the
    // count. So "0/4" and "5/4" fall just outside, and "1/0" has no valid index.
    for (const char* shard : {"0/4", "5/4", "4", "1/0", "a/b", "1/2/3", "-1/2", "/2", "1/"}) {
        EXPECT_FALSE(ParseCommandLine({"--shard", shard, "a.rm"}, &error)) << shard;
        EXPECT_NE(error.find("--shard"), std::string::npos);
    }
    EXPECT_FALSE(ParseCommandLine({"--log", "", "a.rm"}, &error));
}

TEST(Interrupts, ARepeatWithinTheWindowIsTheSameRequest) {
    // "first" is the time of the earlier request, or -1 when there was none. The window is 1000
    // long and its end is outside: 5999 - 5000 is still the same request, 6000 - 5000 is a new
    // one.
    struct Case {
        bool terminate;
        long first, now;
        InterruptAction expected;
    };
    const Case cases[] = {
        {false, -1, 5000, InterruptAction::Stop},
        {true, -1, 5000, InterruptAction::Stop},
        {false, 5000, 5000, InterruptAction::SameRequest},  // delivered to process and group
        {false, 5000, 5999, InterruptAction::SameRequest},
        {false, 5000, 6000, InterruptAction::EndAtOnce},  // a second Ctrl-C of its own
        {true, 5000, 5010, InterruptAction::SameRequest},
        {true, 5000, 60000, InterruptAction::SameRequest},  // SIGTERM only ever stops
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideInterrupt(c.terminate, c.first, c.now), c.expected)
            << c.terminate << " " << c.first << " " << c.now;
}

TEST(OutputCheck, CompleteMeansReadableAndLongEnough) {
    struct Case {
        MediaFacts output;
        double inputDuration;
        bool complete;
    };
    // Being short is accepted within either allowance. For 60 s, 3 % is 1.8 s, so 58.3 passes and
    // 57.0 does not. For 2 s, 3 % would be just 0.06 s, so the half second decides: 1.6 passes,
    // 1.4 does not. A length of -1 is unknown, which fails the output but not when it is the
    // input's.
    const Case cases[] = {
        {{true, 1000, 60.0, -1}, 60.0, true},
        {{true, 1000, 58.3, -1}, 60.0, true},   // within 3 %
        {{true, 1000, 57.0, -1}, 60.0, false},  // stopped early
        {{true, 1000, 1.6, -1}, 2.0, true},     // within half a second
        {{true, 1000, 1.4, -1}, 2.0, false},
        {{false, 1000, -1, -1}, 60.0, false},  // killed: no index, unreadable
        {{true, 1000, -1, -1}, 60.0, false},   // length unknown
        {{true, 1000, 3.0, -1}, -1.0, true},   // the input's length unknown
    };
    for (const Case& c : cases) {
        MediaFacts input;
        input.Readable = true;
        input.Duration = c.inputDuration;
        EXPECT_EQ(IsCompleteOutput(c.output, input), c.complete)
            << c.output.Duration << " of " << c.inputDuration;
    }
}

}  // namespace
}  // namespace vellasto::cli

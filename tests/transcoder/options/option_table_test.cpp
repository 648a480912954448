// The option table: every row walked by kind, then a table of cases with the resulting state
// or the exact message.
#include "transcoder/options/option_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "codecs/codec_libraries.h"
#include "tests/support/test_media.h"
#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/option_values.h"

namespace vellasto {
namespace {

// Applies options by name and checks the task fields they set or the exact text of the exception.
// Some tests walk the rows of OptionTable() by kind, Cases gives each entry a task of its own, and
// the others build up state on the fixture's task, whose messages land in log. Error() turns a
// refusal into its text, so an empty string means the option was accepted. The last two tests call
// the value readers and the setters directly, without an option name.
class OptionTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RequireCodecLibraries();
        t.Reset();
        t.FLogProc = [this](TCustomFFmpeg*, int level, const std::string& msg) {
            log.emplace_back(level, msg);
        };
    }
    // Only FFMpegException counts as a refusal; an exception of another type leaves this function
    // and fails the test.
    std::string Error(const std::string& name, const std::string& value) {
        try {
            t.ApplyOption(name, value);
        } catch (const FFMpegException& e) {
            return e.what();
        }
        return "";
    }
    TCustomFFmpeg t;
    std::vector<std::pair<int, std::string>> log;
};

TEST_F(OptionTableTest, HoldsTheHundredAndThreeNamesOnceEachInOrder) {
    const auto table = OptionTable();
    ASSERT_EQ(table.size(), 103u);
    std::set<std::string> names;
    // insert gives false for a name already in the set, so a duplicate row is reported by its
    // name.
    for (const auto& row : table) EXPECT_TRUE(names.insert(row.name).second) << row.name;
    // Anchors of the order: first, the refused rows, last.
    EXPECT_STREQ(table[0].name, "L");
    EXPECT_STREQ(table[30].name, "threads");
    EXPECT_STREQ(table[39].name, "b");
    EXPECT_STREQ(table[75].name, "newvideo");
    EXPECT_STREQ(table[97].name, "absf");
    EXPECT_STREQ(table[102].name, "spre");
}

TEST_F(OptionTableTest, EveryRowBehavesAsItsKindSays) {
    // The rows share one task, so what they set adds up. Most values used here are refused while
    // being read and so leave nothing behind.
    for (const auto& row : OptionTable()) {
        const std::string name = row.name;
        SCOPED_TRACE(name);
        switch (row.kind) {
            case OptionKind::Ignored:
                log.clear();
                EXPECT_EQ(Error(name, "1"), "");
                ASSERT_EQ(log.size(), 1u);
                EXPECT_EQ(log[0], (std::pair<int, std::string>{1, "Do nothing: option - " + name}));
                // These rows have no function at all, so the code that applies an option must look
                // at the kind before it calls apply.
                EXPECT_EQ(row.apply, nullptr);
                break;
            case OptionKind::Refused:
                // The value plays no part: these names are turned down with any value.
                EXPECT_EQ(Error(name, "1"), "TODO: option - " + name);
                break;
            case OptionKind::Integer:
            case OptionKind::Int64:
                // Digits at the start are not enough; the whole text must be a number. The refusal
                // comes from the reader, so it is the same for each row of these kinds.
                EXPECT_EQ(Error(name, "12a"), "'12a' is not a valid integer value");
                ASSERT_NE(row.apply, nullptr);
                break;
            case OptionKind::Number:
                // A comma is not taken as the decimal sign.
                EXPECT_EQ(Error(name, "1,5"), "'1,5' is not a valid floating point value");
                ASSERT_NE(row.apply, nullptr);
                break;
            case OptionKind::Duration:
                EXPECT_EQ(Error(name, "later"),
                          "Invalid duration specification for " + name + ": later");
                break;
            case OptionKind::Date:
                EXPECT_EQ(Error(name, "later"),
                          "Invalid date specification for " + name + ": later");
                break;
            case OptionKind::Flag:
            case OptionKind::Text:
                // What a value means differs from row to row here, so only the presence of a
                // function is checked. Cases covers a number of them by value.
                ASSERT_NE(row.apply, nullptr);
                break;
        }
    }
}

TEST_F(OptionTableTest, NamesAreComparedExactlyAndOthersGoToTheLibrary) {
    EXPECT_EQ(Error("VN", ""), "");  // not "vn": a library name, unknown, ignored
    EXPECT_EQ(t.FVideoDisable, 0);
    EXPECT_EQ(Error(" g", "5"), "");  // a blank before the name is part of it
    EXPECT_TRUE(t.FOptNames.empty());
    EXPECT_EQ(Error("g", "5"), "");
    // Of the three names tried only this one is recorded. A name that the library does not know is
    // neither an error nor remembered.
    EXPECT_EQ(t.FOptNames, std::vector<std::string>{"g"});
}

// One option applied to a fresh task. An entry that expects an error has no check function,
// because then the message is all there is to compare.
struct OptionCase {
    const char* name;
    const char* value;
    const char* error;  // "" when accepted
    std::function<void(const TCustomFFmpeg&)> check;
};

TEST_F(OptionTableTest, Cases) {
    // Some values look odd on purpose. "XVID" is packed with its first letter in the lowest byte:
    // X is 0x58 and D is 0x44, giving 0x44495658. "$10" is hexadecimal 16. The timestamp of 2.5 s
    // keeps its whole seconds, 2. A padding of -2 or a sample rate of 0 is no error but leaves 0
    // and 44100 in place, whereas a volume of -5 is stored as given. For qscale both sides of the
    // limits are tried: 255 passes, 0 and 256 do not.
    const OptionCase cases[] = {
        {"s", "640x480", "",
         [](auto& t) {
             EXPECT_EQ(t.FFrameWidth, 640);
             EXPECT_EQ(t.FFrameHeight, 480);
         }},
        {"s", "cif", "", [](auto& t) { EXPECT_EQ(t.FFrameWidth, 352); }},
        {"s", "641x480", "Frame size must be a multiple of 2", nullptr},
        {"s", "abc", "Incorrect frame size", nullptr},
        {"r", "30000/1001", "",
         [](auto& t) {
             // The fraction is kept exactly and not turned into 29.97.
             EXPECT_EQ(t.FFrameRate.num, 30000);
             EXPECT_EQ(t.FFrameRate.den, 1001);
         }},
        {"r", "fast", "Incorrect frame rate", nullptr},
        {"aspect", "16:9", "", [](auto& t) { EXPECT_NEAR(t.FFrameAspectRatio, 1.7778, 1e-4); }},
        {"aspect", "1.3333", "", [](auto& t) { EXPECT_NEAR(t.FFrameAspectRatio, 1.3333, 1e-4); }},
        {"aspect", "4:0", "Incorrect aspect ratio specification.", nullptr},
        {"aspect", "0", "Incorrect aspect ratio specification.", nullptr},
        {"pix_fmt", "yuv422p", "", [](auto& t) { EXPECT_EQ(t.FFramePixFmt, AV_PIX_FMT_YUV422P); }},
        {"qscale", "255", "", [](auto& t) { EXPECT_FLOAT_EQ(t.FVideoQScale, 255); }},
        {"qscale", "0", "qscale must be > 0.0 and <= 255", nullptr},
        {"qscale", "256", "qscale must be > 0.0 and <= 255", nullptr},
        {"vcodec", "copy", "",
         [](auto& t) {
             // "copy" is not an encoder name: it sets the copy flag and leaves the name empty.
             EXPECT_EQ(t.FVideoStreamCopy, 1);
             EXPECT_EQ(t.FVideoCodecName, "");
         }},
        {"acodec", "libmp3lame", "", [](auto& t) { EXPECT_EQ(t.FAudioCodecName, "libmp3lame"); }},
        {"vtag", "XVID", "", [](auto& t) { EXPECT_EQ(t.FVideoCodecTag, 0x44495658u); }},
        {"atag", "abc", "audio tag parameter must be 4 chars", nullptr},
        {"t", "00:00:30", "",
         [](auto& t) {
             // The 30 s are stored twice, in microseconds for the recording limit and in
             // milliseconds as the total that progress reports pass on.
             EXPECT_EQ(t.FRecordingTime, 30000000);
             EXPECT_EQ(t.FTotalDuration, 30000);
         }},
        {"ss", "2.5", "", [](auto& t) { EXPECT_EQ(t.FStartTime, 2500000); }},
        {"fs", "$10", "", [](auto& t) { EXPECT_EQ(t.FLimitFileSize, 16); }},
        {"timestamp", "1970-01-01 00:00:02.5Z", "", [](auto& t) { EXPECT_EQ(t.FRecTimestamp, 2); }},
        {"map", "0:1", "",
         [](auto& t) {
             // Without a second pair the stream is synchronised to itself, so 0:1 fills both
             // halves with 0 and 1.
             ASSERT_EQ(t.FStreamMapCount, 1);
             const TStreamMap& m = t.FStreamMaps[0];
             EXPECT_EQ(
                 std::vector<int>({m.FileIndex, m.StreamIndex, m.SyncFileIndex, m.SyncStreamIndex}),
                 std::vector<int>({0, 1, 0, 1}));
         }},
        {"map", "0.1:1.0", "",
         [](auto& t) {
             // The first pair is the stream to take, file 0 stream 1, and the second the one to
             // synchronise with, file 1 stream 0. A dot separates file and stream here.
             const TStreamMap& m = t.FStreamMaps[0];
             EXPECT_EQ(
                 std::vector<int>({m.FileIndex, m.StreamIndex, m.SyncFileIndex, m.SyncStreamIndex}),
                 std::vector<int>({0, 1, 1, 0}));
         }},
        {"map_meta_data", "0:0x1", "", [](auto& t) { EXPECT_EQ(t.FMetaDataMaps[0].InFile, 1); }},
        {"itsscale", "1:0.5", "", [](auto& t) { EXPECT_DOUBLE_EQ(t.FInputTSScales[0][1], 0.5); }},
        {"itsscale", "25:2", "stream index over MAX_STREAMS(20)", nullptr},
        {"padcolor", "16711680", "",
         [](auto& t) {
             // 16711680 is 0xFF0000, and 41, 240, 110 are the Y, U and V of pure blue in the video
             // range. The highest byte is therefore blue, not red.
             EXPECT_EQ(t.FPadColor, (std::array<int, 3>{41, 240, 110}));
         }},
        {"padcolor", "0", "",
         [](auto& t) {
             EXPECT_EQ(t.FPadColor, (std::array<int, 3>{16, 128, 128}));  // video black
         }},
        {"padtop", "3", "Top pad size must be a multiple of 2", nullptr},
        {"padright", "-2", "", [](auto& t) { EXPECT_EQ(t.FFramePadRight, 0); }},
        {"pass", "3", "pass number can be only 1 or 2", nullptr},
        {"pass", "2", "", [](auto& t) { EXPECT_EQ(t.FDoPass, 2); }},
        {"vframes", "100", "", [](auto& t) { EXPECT_EQ(t.FMaxFrames[0], 100); }},
        {"vol", "-5", "", [](auto& t) { EXPECT_EQ(t.FAudioVolume, -5); }},
        {"ar", "0", "", [](auto& t) { EXPECT_EQ(t.FAudioSampleRate, 44100); }},
        {"ac", "1", "", [](auto& t) { EXPECT_EQ(t.FAudioChannels, 1); }},
        {"adrift_threshold", " 0.25 ", "",
         [](auto& t) { EXPECT_FLOAT_EQ(t.FAudioDriftThreshold, 0.25f); }},
        {"copyts", "", "", [](auto& t) { EXPECT_TRUE(t.FCopyTS); }},
        {"rc_override", "0,100,2", "", [](auto& t) { EXPECT_EQ(t.FVideoRcOverride, "0,100,2"); }},
        {"f", "pgmyuv", "",
         [](auto& t) {
             // This name is not looked up as a format of its own: it sets the flag and selects
             // image2.
             EXPECT_EQ(t.FPgmyuvHack, 1);
             ASSERT_NE(t.FInputFormat, nullptr);
             EXPECT_STREQ(t.FInputFormat->name, "image2");
         }},
        {"f", "nosuchformat", "Unknown input or output format: nosuchformat", nullptr},
        {"newvideo", "", "At least one output file must be specified", nullptr},
        {"vhook", "/no/such/hook.so", "Failed to add video hook function: /no/such/hook.so",
         nullptr},
        {"title", "", "", [](auto& t) { EXPECT_EQ(t.FTitle, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // A new task for each case, so that no entry depends on what an earlier one left behind.
        TCustomFFmpeg task;
        task.Reset();
        std::string error;
        try {
            task.ApplyOption(c.name, c.value);
        } catch (const FFMpegException& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        if (c.check) c.check(task);
    }
}

TEST_F(OptionTableTest, CropDependsOnTheSizeCurrentWhenApplied) {
    // Crop values are measured against these fields, so they must hold the picture size before a
    // crop option is applied.
    t.FFrameWidth = 640;
    t.FFrameHeight = 480;
    t.ApplyOption("croptop", "10");
    // The crop is taken off the stored height at once: 480 - 10 = 470. Each later crop is
    // therefore checked against what the earlier ones left.
    EXPECT_EQ(t.FFrameHeight, 470);
    EXPECT_EQ(t.FFrameTopBand, 10);
    // 470 lines off the remaining 470 would leave no picture. The limit is the current height, not
    // the 480 at the start.
    EXPECT_EQ(Error("cropbottom", "470"),
              "Vertical crop dimensions are outside the range of the original image.\n"
              "Remember to crop first and scale second.");
    // An odd size is refused with a message of its own, although 3 lines would fit.
    EXPECT_EQ(Error("croptop", "3"), "Top crop size must be a multiple of 2");
    EXPECT_EQ(t.FFrameTopBand, 10);  // refused values change nothing
    EXPECT_EQ(Error("cropleft", "640"),
              "Horizontal crop dimensions are outside the range of the original image.\n"
              "Remember to crop first and scale second.");
    t.ApplyOption("cropright", "40");
    // 640 - 40, which also shows that the refused cropleft took nothing off the width.
    EXPECT_EQ(t.FFrameWidth, 600);
}

TEST_F(OptionTableTest, BitrateWarningOnlyForValuesBelowOneThousand) {
    t.ApplyOption("b", "500");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].second,
              "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
              "kbits/s");
    log.clear();
    // 500000 is above the limit and adds nothing, so the single line counted below comes from
    // "ab".
    t.ApplyOption("b", "500000");
    t.ApplyOption("ab", "64");  // checks the audio "b"
    ASSERT_EQ(log.size(), 1u);
    // A named option set by the option records never warns.
    log.clear();
    t.SetNamedOptionInt("vb", 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(OptionTableTest, MatrixNeedsSixtyFourCoefficients) {
    std::string text;
    // Builds "1,2,...,64", with a comma before each number but the first.
    for (int i = 1; i <= 64; ++i) text += (i > 1 ? "," : "") + std::to_string(i);
    t.ApplyOption("intra_matrix", text);
    ASSERT_EQ(t.FIntraMatrix.size(), 64u);
    EXPECT_EQ(t.FIntraMatrix[0], 1);
    EXPECT_EQ(t.FIntraMatrix[63], 64);
    // Coefficients are counted from 0: the ten numbers fill 0 to 9, and the error names 9, the
    // last one found, because no comma follows it.
    EXPECT_EQ(Error("inter_matrix", "1,2,3,4,5,6,7,8,9,10"),
              "Syntax error in matrix \"1,2,3,4,5,6,7,8,9,10\" at coeff 9");
    // The ten numbers already read must not be kept as a partial matrix.
    EXPECT_TRUE(t.FInterMatrix.empty());
}

TEST_F(OptionTableTest, PixelFormatListAndVerbosity) {
    t.ApplyOption("pix_fmt", "list");
    // The list goes out through the log callback, and the option returns normally instead of
    // raising an exception.
    ASSERT_GT(log.size(), 10u);
    EXPECT_NE(log[1].second.find("yuv420p"), std::string::npos);
    t.ApplyOption("v", "0");
    EXPECT_EQ(t.FVerbose, 0);
    // The library's log level belongs to the whole process and not to this task, so it stays
    // changed after the test ends.
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_ERROR);
    EXPECT_EQ(CodecLogLevel(), 0);
}

TEST_F(OptionTableTest, StatisticsFileNames) {
    // The value is not used: the option makes up a file name itself.
    t.ApplyOption("vstats", "");
    const std::string name = t.FVStatsFileName;
    // Both substr calls below count back from the end, and a shorter name would make their start
    // position wrap around.
    ASSERT_GT(name.size(), 17u);
    EXPECT_EQ(name.front(), '/');
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
    // The name ends in "vstats_", six characters and ".log": 7 + 6 + 4 = 17.
    EXPECT_EQ(name.substr(name.size() - 17, 7), "vstats_");
    t.ApplyOption("vstats_file", "mine.log");
    EXPECT_EQ(t.FVStatsFileName, "mine.log");
}

// The plug-in the codecs tests build beside this program (lib/ next to bin/).
std::string TestHookPlugin() {
    // With an error code a failed lookup gives an empty path instead of throwing. The caller sees
    // an empty result whenever the plug-in is not found, and skips its test.
    std::error_code ec;
    // This link names the running program, so from bin/<program> two steps up lead to the folder
    // that also holds lib/.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto plugin = exe.parent_path().parent_path() / "lib" / "libtest_hook_full.so";
    return std::filesystem::exists(plugin) ? plugin.string() : "";
}

TEST_F(OptionTableTest, VideoHookLoadsThePluginWithItsArguments) {
    const std::string plugin = TestHookPlugin();
    if (plugin.empty()) GTEST_SKIP() << "the test plug-in is built with codecs_tests";
    const std::string cwd = std::filesystem::current_path().string();
    // The part before the "|" is the path of the plug-in and the part after it is its argument.
    t.ApplyOption("vhook", plugin + "|+3");
    EXPECT_TRUE(t.FUsingVHook);
    EXPECT_EQ(t.FHookModules.Size(), 1u);
    EXPECT_EQ(std::filesystem::current_path().string(), cwd);  // the folder did not change
    // Blank-separated words when there is no "|".
    t.ApplyOption("vhook", plugin + "  *2");
    EXPECT_EQ(t.FHookModules.Size(), 2u);
    // The plug-in file is the same as before, but with the argument "fail" the hook is not
    // accepted. The message repeats the whole value, argument included.
    EXPECT_EQ(Error("vhook", plugin + "|fail"),
              "Failed to add video hook function: " + plugin + "|fail");
    // The refused hook must not stay in the list beside the two that work.
    EXPECT_EQ(t.FHookModules.Size(), 2u);
    t.Cleanup();
    EXPECT_TRUE(t.FHookModules.Empty());
}

TEST_F(OptionTableTest, TooManyMapsAreRefused) {
    // The same map each time: repeated entries are not merged, so they fill the table up to its
    // limit.
    for (int i = 0; i < kMaxStreamMaps; ++i) t.ApplyOption("map", "0:0");
    EXPECT_NE(Error("map", "0:0"), "");
    // The refused map must not raise the count, which has to stay within the limit.
    EXPECT_EQ(t.FStreamMapCount, kMaxStreamMaps);
}

TEST(OptionValues, IntegerAndNumberReaders) {
    EXPECT_EQ(ReadIntegerValue("  -42"), -42);
    // Both "$" and "0x" introduce hexadecimal digits.
    EXPECT_EQ(ReadIntegerValue("$FF"), 255);
    EXPECT_EQ(ReadIntegerValue("0x10"), 16);
    // Eight hexadecimal digits are taken as a 32-bit pattern, so all bits set reads as -1. A
    // decimal number gets no such treatment: 2147483648 is one too many and is refused, not
    // wrapped.
    EXPECT_EQ(ReadIntegerValue("$FFFFFFFF"), -1);
    EXPECT_EQ(ReadIntegerValue("2147483647"), 2147483647);
    EXPECT_THROW(ReadIntegerValue("2147483648"), FFMpegException);
    EXPECT_THROW(ReadIntegerValue(""), FFMpegException);
    // Ten hours in microseconds, far more than 32 bits can hold.
    EXPECT_EQ(ReadInt64Value("36000000000"), 36000000000LL);
    EXPECT_DOUBLE_EQ(ReadNumberValue("-1.5e1"), -15.0);
    // The second argument is returned when the text is not a number, in place of an exception.
    EXPECT_DOUBLE_EQ(ReadNumberOr("x", 7), 7);
    EXPECT_THROW(ReadNumberValue("1.5x"), FFMpegException);
}

TEST(OptionRecordsSetters, AssignOnlyMeaningfulValues) {
    // Reset is not called here, so the values that survive below are those the constructor gives.
    TCustomFFmpeg t;
    t.SetRecordingTimeMs(36000000);
    // Milliseconds become microseconds: 36000000 * 1000. The product needs 64 bits.
    EXPECT_EQ(t.FRecordingTime, 36000000000LL);
    t.SetRecordingTimeMs(0);
    // Zero means that no time was given, so the earlier value stays.
    EXPECT_EQ(t.FRecordingTime, 36000000000LL);
    t.SetStartOffset(0);
    EXPECT_EQ(t.FStartTime, 0);
    t.SetProgramID(-1);
    // -1 stands for no program and is not stored.
    EXPECT_EQ(t.FProgramID, 0);
    t.SetAudioVolume(0);
    EXPECT_EQ(t.FAudioVolume, 0);
    t.SetMuxPreload(0);
    // A preload of 0 is passed over as well and leaves the 0.5 that was there before.
    EXPECT_FLOAT_EQ(t.FMuxPreload, 0.5f);
    t.SetYear(2009);
    t.SetTrack(0);
    EXPECT_EQ(t.FYear, 2009);
    EXPECT_EQ(t.FTrack, 0);
    t.SetVideoSyncMethod(2);
    EXPECT_EQ(t.FVideoSyncMethod, 2);
}

}  // namespace
}  // namespace vellasto

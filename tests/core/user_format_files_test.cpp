/*
 * Checks how format descriptions written by users are validated, loaded from a folder and offered
 * beside the built-in formats. Single texts go through ReadUserFormatText, which returns a format
 * or a reason. Folder tests write files, call LoadUserFormats and then build a SettingsModel,
 * whose selection and quality levels end up in a TOutputOptions record. The loaded formats are
 * shared by the whole process, so loading comes before the model is built and the fixture empties
 * the list after each test.
 */
#include "app/core/user_format_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "profiles/format_list.h"
#include "profiles/settings_model.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

// The five crf numbers are quality levels 0 to 4, best first. The folder tests depend on the name
// and on the levels 16 and 22.
constexpr const char* kValid = R"J({
  "name": "MKV - H.264 / FLAC (mine)", "extension": "mkv", "container": "matroska",
  "video": {"codec": "libx264", "crf": [16, 19, 22, 25, 28]},
  "audio": {"codec": "flac"},
  "options": {"preset": "fast"}
})J";

// One text with its expected outcome. A later test takes entries 1 and 3 of kCases by position, so
// new cases must not be inserted before those.
struct FileCase {
    const char* What;
    const char* Text;
    const char* Reason;  // a part of the reason; empty: the file is valid
};

// A file with a top-level object of `members` plus a valid audio part where none is given.
const FileCase kCases[] = {
    {"full video format", kValid, ""},
    {"audio only, bitrate levels",
     R"J({"name": "Opus small", "extension": "opus", "container": "opus",
         "audio": {"codec": "libopus", "sample_rate": 48000, "bitrate": [96, 80, 64, 48, 32]}})J",
     ""},
    {"video none",
     R"J({"name": "Vorbis", "extension": "ogg", "container": "ogg", "video": {"codec": "none"},
         "audio": {"codec": "libvorbis", "bitrate": [192, 160, 128, 96, 64]}})J",
     ""},
    {"bitrate video, fixed size and rate, tag",
     R"J({"name": "Old MP4", "extension": "mp4", "container": "mp4",
         "video": {"codec": "mpeg4", "size": "640x480", "frame_rate": 29.97, "tag": "mp4v",
                   "bitrate": [2000, 1500, 1000, 800, 500]},
         "audio": {"codec": "aac", "bitrate": [192, 160, 128, 96, 64]},
         "options": {"movflags": "+faststart"}})J",
     ""},
    {"bad JSON", R"J({"name": "x",)J", "not valid JSON"},
    {"not an object", R"J(["name"])J", "not a JSON object"},
    {"missing container", R"J({"name": "A", "extension": "mkv", "audio": {"codec": "flac"}})J",
     "missing field \"container\""},
    {"missing audio", R"J({"name": "A", "extension": "mkv", "container": "matroska"})J",
     "missing field \"audio\""},
    {"missing levels",
     R"J({"name": "A", "extension": "mkv", "container": "matroska",
         "video": {"codec": "libx264"}, "audio": {"codec": "flac"}})J",
     "missing field \"crf\" in \"video\""},
    {"four levels",
     R"J({"name": "A", "extension": "mkv", "container": "matroska",
         "video": {"codec": "libx264", "crf": [1, 2, 3, 4]}, "audio": {"codec": "flac"}})J",
     "must be a list of 5 whole numbers"},
    {"misspelt field",
     R"J({"name": "A", "extension": "mkv", "container": "matroska", "audio": {"codec": "flac"},
         "vidoe": {}})J",
     "unknown field \"vidoe\""},
    {"name of wrong type",
     R"J({"name": 5, "extension": "mkv", "container": "matroska", "audio": {"codec": "flac"}})J",
     "\"name\" must be a string"},
    {"unknown video codec",
     R"J({"name": "A", "extension": "mkv", "container": "matroska",
         "video": {"codec": "libxvid"}, "audio": {"codec": "flac"}})J",
     "unknown video codec \"libxvid\""},
    {"audio codec as video",
     R"J({"name": "A", "extension": "mkv", "container": "matroska",
         "video": {"codec": "flac"}, "audio": {"codec": "flac"}})J",
     "unknown video codec \"flac\""},
    {"unknown audio codec",
     R"J({"name": "A", "extension": "mkv", "container": "matroska", "audio": {"codec": "dts"}})J",
     "unknown audio codec \"dts\""},
    {"unknown container",
     R"J({"name": "A", "extension": "mkv", "container": "image2", "audio": {"codec": "flac"}})J",
     "unknown container \"image2\""},
    {"codec the container cannot hold",
     R"J({"name": "A", "extension": "webm", "container": "webm",
         "video": {"codec": "libx264", "crf": [1, 2, 3, 4, 5]},
         "audio": {"codec": "libopus", "bitrate": [96, 80, 64, 48, 32]}})J",
     "container \"webm\" cannot hold video codec \"libx264\""},
    {"audio the container cannot hold",
     R"J({"name": "A", "extension": "mp3", "container": "mp3", "audio": {"codec": "flac"}})J",
     "container \"mp3\" cannot hold audio codec \"flac\""},
    {"built-in name, other case",
     R"J({"name": "webm - vp9 / opus", "extension": "webm", "container": "webm",
         "audio": {"codec": "libopus", "bitrate": [96, 80, 64, 48, 32]}})J",
     "is a built-in format's"},
    {"extension with a slash",
     R"J({"name": "A", "extension": "../x", "container": "flac", "audio": {"codec": "flac"}})J",
     "may hold only letters and digits"},
    {"extension with a dot",
     R"J({"name": "A", "extension": ".flac", "container": "flac", "audio": {"codec": "flac"}})J",
     "may hold only letters and digits"},
    {"empty name",
     R"J({"name": "", "extension": "flac", "container": "flac", "audio": {"codec": "flac"}})J",
     "\"name\" must be 1 to 64 characters"},
    {"name with a line feed",
     R"J({"name": "A\nB", "extension": "flac", "container": "flac", "audio": {"codec": "flac"}})J",
     "control character"},
    {"CRF out of range",
     R"J({"name": "A", "extension": "mkv", "container": "matroska",
         "video": {"codec": "libx264", "crf": [18, 20, 23, 26, 60]}, "audio": {"codec": "flac"}})J",
     "between 0 and 51"},
    {"odd size",
     R"J({"name": "A", "extension": "mkv", "container": "matroska",
         "video": {"codec": "ffv1", "size": "641x480"}, "audio": {"codec": "flac"}})J",
     "\"size\" must be"},
    {"size not a size",
     R"J({"name": "A", "extension": "mkv", "container": "matroska",
         "video": {"codec": "ffv1", "size": "big"}, "audio": {"codec": "flac"}})J",
     "\"size\" must be"},
    {"option not allowed",
     R"J({"name": "A", "extension": "mkv", "container": "matroska", "audio": {"codec": "flac"},
         "options": {"x264-params": "stats=/tmp/x"}})J",
     "option \"x264-params\" is not one a format may set"},
    {"option value with a line break",
     R"J({"name": "A", "extension": "mkv", "container": "matroska", "audio": {"codec": "flac"},
         "options": {"preset": "fast\ncrf=0"}})J",
     "has a value with characters other than"},
    {"sample rate out of range",
     R"J({"name": "A", "extension": "flac", "container": "flac",
         "audio": {"codec": "flac", "sample_rate": 1000}})J",
     "\"sample_rate\" must be"},
};

TEST(UserFormatFiles, EachFileIsAcceptedOrRefusedWithItsReason) {
    for (const FileCase& c : kCases) {
        // Fresh for each case, so that a reason left by a refused text cannot turn up in the next
        // one.
        std::string reason;
        const auto spec = ReadUserFormatText(c.Text, &reason);
        // An empty Reason expects a format and an untouched reason string; otherwise no format may
        // come back.
        if (std::string(c.Reason).empty()) {
            EXPECT_TRUE(spec.has_value()) << c.What << ": " << reason;
            EXPECT_EQ(reason, "") << c.What;
        } else {
            EXPECT_FALSE(spec.has_value()) << c.What;
            // Only a part is compared, which lets the rest of the message change without touching
            // the table.
            EXPECT_NE(reason.find(c.Reason), std::string::npos)
                << c.What << ": \"" << reason << "\"";
        }
    }
}

// Gives each test a folder to fill and clears the process-wide formats when it ends.
class UserFormatFolderTest : public ::testing::Test {
protected:
    // Without this, formats loaded by one test would still be listed in models built by later
    // tests.
    void TearDown() override { SetUserFormats({}); }
    // Binary mode keeps the byte count exact, which the size limit check relies on.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
    }
    std::string folder_ = test::TempDir("user-formats");
};

TEST_F(UserFormatFolderTest, BadFilesAreReportedAndTheRestOffered) {
    Write("a.json", kValid);
    Write("b.json", kValid);  // the same name again
    // One byte above the limit. Spaces alone are not valid JSON either, so the expected reason
    // also shows that the size is judged before the content.
    Write("big.json", std::string(kMaxUserFormatFileBytes + 1, ' '));
    Write("broken.json", "{");
    // Has no .json ending, so it is neither loaded nor listed among the problems.
    Write("notes.txt", "not a format");
    // A folder whose name ends in .json is reported, not silently passed over.
    fs::create_directory(folder_ + "/folder.json");

    const std::vector<UserFormatProblem> problems = LoadUserFormats(folder_);
    std::vector<std::string> lines;
    for (const UserFormatProblem& problem : problems)
        lines.push_back(problem.FileName + ": " + problem.Reason);
    // The whole list is compared, so the order counts as well: problems come sorted by file name.
    // With a.json read before b.json, the first file keeps the disputed name and the second is
    // refused.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "b.json: the name \"MKV - H.264 / FLAC (mine)\" is taken by a.json",
                         "big.json: larger than 64 KiB",
                         "broken.json: not valid JSON",
                         "folder.json: not a regular file",
                     }));

    // The format follows today's formats after a separator; the built-in lines keep their
    // places.
    SettingsModel model;
    const std::vector<std::string> items = model.ComboOutputFormat.Items();
    // Two lines are added, the separator and the one accepted format; the refused files add none.
    ASSERT_EQ(items.size(), kFormatListLineCount + 2);
    EXPECT_EQ(items[kFormatListLineCount - 1], "Opus - Audio");
    EXPECT_TRUE(IsSeparatorLine(items[kFormatListLineCount]));
    EXPECT_EQ(items.back(), "MKV - H.264 / FLAC (mine)");
    // The separator sits right behind the built-in lines and cannot be chosen.
    EXPECT_FALSE(model.SelectOutputFormat(static_cast<int>(kFormatListLineCount)));
    // The checks below read the selected format, so there is no point in going on if this fails.
    ASSERT_TRUE(model.SelectOutputFormat(static_cast<int>(items.size() - 1)));
    // No level has been chosen yet. The default video quality is 2, and crf[2] of the list 16, 19,
    // 22, 25, 28 is 22.
    model.ApplyQualityPresets();
    EXPECT_EQ(model.OutputExt(), "MKV");
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "CRF 22");

    TOutputOptions options;
    model.ApplyFormatOptions(options);
    EXPECT_EQ(options.FileFormat, "matroska");
    EXPECT_EQ(options.VideoCodec, "libx264");
    EXPECT_EQ(options.AudioCodec, "flac");
    // The file's own options come first and the quality level last, one key=value pair per line.
    // Because a line feed separates the pairs, an option value that contains one is refused:
    // "fast\ncrf=0" would otherwise add a pair of its own.
    EXPECT_EQ(options.ExtraOptions, "preset=fast\ncrf=22");

    // Choosing a level refreshes the shown text at once, with no further call to
    // ApplyQualityPresets.
    model.SelectVideoQuality(0);
    EXPECT_EQ(model.ComboVideoBitrate.Text(), "CRF 16");
}

TEST_F(UserFormatFolderTest, BitrateLevelsAndAudioOnlyFormatsReachTheRecord) {
    // Entry 3 is "Old MP4" with bitrate levels and a fixed size; entry 1 is the audio-only "Opus
    // small".
    Write("old.json", kCases[3].Text);
    Write("opus.json", kCases[1].Text);
    ASSERT_TRUE(LoadUserFormats(folder_).empty());

    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("Old MP4"));
    // Levels index the lists from 0: video level 1 is 1500 and audio level 4 is 64. The file gives
    // thousands of bits per second, the record gives bits, hence 1500000 and 64000 below.
    model.SelectVideoQuality(1);
    model.SelectAudioQuality(4);
    // The model shows the size with spaces around the x, while the record keeps the form written
    // in the file.
    EXPECT_EQ(model.ComboVideoSize.Text(), "640 x 480");
    EXPECT_EQ(model.ReadFrameRate(), "29.97");
    TOutputOptions options;
    model.ApplyFormatOptions(options);
    EXPECT_EQ(options.VideoCodec, "mpeg4");
    EXPECT_EQ(options.VideoBitrate, 1500000);
    EXPECT_EQ(options.AudioBitrate, 64000);
    EXPECT_EQ(options.FrameSize, "640x480");
    EXPECT_EQ(options.VideoTag, "mp4v");
    // Bitrate levels have a field of their own in the record, so no crf line is added to the
    // options.
    EXPECT_EQ(options.ExtraOptions, "movflags=+faststart");

    // The same model moves from a video format to one without video, which must switch the size
    // box off.
    ASSERT_TRUE(model.SelectOutputFormat("Opus small"));
    EXPECT_FALSE(model.ComboVideoSize.Enabled());
    EXPECT_EQ(model.ComboSamplingRate.Text(), "48000 Hz");
    // A new record, so that nothing filled in for the first format can pass for a result of the
    // second.
    TOutputOptions audio;
    model.ApplyFormatOptions(audio);
    EXPECT_TRUE(audio.DisableVideo);
    EXPECT_EQ(audio.AudioCodec, "libopus");
    EXPECT_EQ(audio.AudioSampleRate, 48000);
    EXPECT_EQ(audio.FileFormat, "opus");
}

TEST_F(UserFormatFolderTest, AMissingFolderOffersNothing) {
    // A folder that does not exist counts as having no formats, not as a problem to report.
    EXPECT_TRUE(LoadUserFormats(folder_ + "/absent").empty());
    EXPECT_TRUE(UserFormats().empty());
    // With no user formats the separator is left out too, so the list has just its built-in lines.
    EXPECT_EQ(SettingsModel().ComboOutputFormat.Items().size(), kFormatListLineCount);
}

}  // namespace
}  // namespace vellasto

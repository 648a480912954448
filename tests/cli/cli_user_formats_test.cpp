// Formats of one's own through vellasto-cli: listed after the built-in ones, refused files
// named with their reason, and a conversion that writes the declared container and codecs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::Quote;

class CliUserFormats : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = test::TempDir("cli-user-formats");
        fs::create_directories(config_ + "/Quorva/Vellasto/formats");
        Write("h264-flac.json", R"J({
          "name": "MKV - H.264 / FLAC (mine)", "extension": "mkv", "container": "matroska",
          "video": {"codec": "libx264", "crf": [16, 19, 22, 25, 28]},
          "audio": {"codec": "flac"}, "options": {"preset": "veryfast"}})J");
        Write("webm-h264.json", R"J({
          "name": "Bad", "extension": "webm", "container": "webm",
          "video": {"codec": "libx264", "crf": [16, 19, 22, 25, 28]},
          "audio": {"codec": "libopus", "bitrate": [96, 80, 64, 48, 32]}})J");
        Write("broken.json", "{\"name\":");
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(config_ + "/Quorva/Vellasto/formats/" + name) << text;
    }
    // The program with this test's config folder; both outputs captured.
    int Run(const std::string& args, std::string* out) {
        return test::RunCommand(
            "XDG_CONFIG_HOME=" + Quote(config_) + " " + Quote(VELLASTO_CLI_PATH) + " " + args, out);
    }
    std::string config_;
};

TEST_F(CliUserFormats, ListedAfterTheBuiltInOnesAndRefusedFilesNamed) {
    std::string out;
    ASSERT_EQ(Run("--list-formats 2>&1", &out), 0);
    const std::string tail = "Opus - Audio\nMKV - H.264 / FLAC (mine)\n";
    EXPECT_NE(out.find(tail), std::string::npos) << out;
    EXPECT_NE(out.find("broken.json: not valid JSON"), std::string::npos) << out;
    EXPECT_NE(out.find("webm-h264.json: container \"webm\" cannot hold video codec \"libx264\""),
              std::string::npos)
        << out;
    // Standard output is the list alone, as the shell completion reads it.
    ASSERT_EQ(Run("--list-formats 2>/dev/null", &out), 0);
    EXPECT_EQ(out.find("broken.json"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(CliUserFormats, AConversionWritesTheDeclaredContainerAndCodecs) {
    std::string input = test::Sample("rv30_cook_bframes.rm");
    if (input.empty()) input = test::SmallRmVideo();
    const std::string out = test::TempDir("cli-user-formats-out");
    std::string text;
    ASSERT_EQ(Run("-q -f mine -o " + Quote(out) + " " + Quote(input) + " 2>&1", &text), 0) << text;
    const std::string output = out + "/" + fs::path(input).stem().string() + ".mkv";
    ASSERT_TRUE(fs::exists(output)) << text;
    EXPECT_EQ(test::Probe(output, "format=format_name"),
              (std::vector<std::string>{"matroska,webm"}));
    EXPECT_EQ(test::Probe(output, "stream=codec_name"), (std::vector<std::string>{"h264", "flac"}));
    // What a viewer notices, against the ffmpeg program on the same settings: the picture
    // size and the length (the sample's header claims a length of its own).
    const std::string reference = out + "/reference.mkv";
    ASSERT_EQ(
        test::RunCommand("ffmpeg -v error -y -i " + Quote(input) +
                         " -c:v libx264 -preset veryfast -crf 22 -c:a flac " + Quote(reference)),
        0);
    EXPECT_EQ(test::Probe(output, "stream=width,height"),
              test::Probe(reference, "stream=width,height"));
    const double length = std::stod(test::Probe(output, "format=duration").at(0));
    EXPECT_NEAR(length, std::stod(test::Probe(reference, "format=duration").at(0)), 0.1);
    // It decodes with no error.
    EXPECT_EQ(test::RunCommand("ffmpeg -v error -i " + Quote(output) + " -f null -"), 0);
}

}  // namespace
}  // namespace vellasto

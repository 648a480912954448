// Audio encoded on its own thread while the loop encodes the picture must give the very
// file one thread gives: the same bytes, in the same order, and the same figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/transcoder/transcode_fixture.h"

using namespace vellasto;
using namespace vellasto::test;
namespace fs = std::filesystem;

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ThreadCase {
    const char* name;
    const char* input;  // "" for the generated movie, else a sample's name
    const char* extension;
    OptionList options;
};

const ThreadCase kThreadCases[] = {
    {"mp4_aac", "", "mp4", {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}, {"ab", "64000"}}},
    {"avi_mp3_resampled_louder",
     "",
     "avi",
     {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"ar", "22050"}, {"vol", "512"}}},
    {"flv_mono", "", "flv", {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ac", "1"}, {"ar", "44100"}}},
    {"3gp_amr",
     "",
     "3gp",
     {{"vcodec", "mpeg4"}, {"s", "176x144"}, {"acodec", "libamr_nb"}, {"ar", "8000"}, {"ac", "1"},
      {"ab", "7400"}}},
    {"mp4_drift_corrected",
     "",
     "mp4",
     {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}, {"async", "100"}}},
    // Cook arrives in bursts of blocks, far ahead of the pictures.
    {"cook_bursts_mp4", "rv30_cook_bframes.rm", "mp4", {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}}},
    {"sipr_vfr_avi", "rv20_sipr_vfr.rm", "avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}},
};

class AudioThread : public ::testing::TestWithParam<ThreadCase> {
protected:
    void SetUp() override { RequireCodecLibraries(); }
};

TEST_P(AudioThread, GivesTheSameFileAsOneThread) {
    const ThreadCase& c = GetParam();
    const std::string input = *c.input ? Sample(c.input) : SmallRmVideo();
    if (input.empty()) GTEST_SKIP() << "samples absent";
    const std::string dir = TempDir(std::string("audio-thread-") + c.name);
    std::string bytes[2];
    TRunResult results[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
        const std::string output = dir + "/out" + std::to_string(threaded) + "." + c.extension;
        TTaskRunner runner;
        runner.task->FAudioThread = threaded == 1;
        runner.task->FVerbose = 2;
        results[threaded] = runner.Run(input, output, c.options);
        const TRunResult& r = results[threaded];
        ASSERT_TRUE(r.opened) << r.openError;
        ASSERT_FALSE(r.failed) << r.error;
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(runner.Logged("Audio is encoded on a thread of its own"), threaded == 1);
        bytes[threaded] = FileBytes(output);
    }
    ASSERT_GT(bytes[0].size(), 1000u);
    EXPECT_TRUE(bytes[0] == bytes[1]) << "sizes " << bytes[0].size() << " and " << bytes[1].size();
    EXPECT_EQ(results[0].audioSize, results[1].audioSize);
    EXPECT_EQ(results[0].videoSize, results[1].videoSize);
    EXPECT_EQ(results[0].framesDup, results[1].framesDup);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioThread, ::testing::ValuesIn(kThreadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioThreadChoice, RunsThatDependOnTheAudioClockStayOnOneThread) {
    RequireCodecLibraries();
    struct Case {
        const char* name;
        const char* extension;
        OptionList options;
    } cases[] = {
        // The recording time is checked against what was written of every stream.
        {"time_limit", "mp4", {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}, {"t", "1"}}},
        // Nothing to overlap with.
        {"audio_only", "mp3", {{"vn", ""}, {"acodec", "libmp3lame"}}},
        {"audio_copied", "mkv", {{"vcodec", "mpeg4"}, {"acodec", "copy"}}},
    };
    for (const Case& c : cases) {
        TTaskRunner runner;
        runner.task->FVerbose = 2;
        const TRunResult& r =
            runner.Run(SmallRmVideo(), TempDir(c.name) + "/out." + c.extension, c.options);
        ASSERT_TRUE(r.opened) << c.name << ": " << r.openError;
        ASSERT_FALSE(r.failed) << c.name << ": " << r.error;
        EXPECT_FALSE(runner.Logged("Audio is encoded on a thread of its own")) << c.name;
    }
}

}  // namespace

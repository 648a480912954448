// Subtitles decoded and encoded again, one packet per subtitle.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/transcoder/transcode_fixture.h"

namespace vellasto::test {
namespace {

// Builds a Matroska clip from generated video and two SRT cues, converts it with both streams
// encoded again, then extracts the subtitles as SRT text and searches that text for the first
// cue's words and the second cue's times.
class Subtitle : public ::testing::Test {
protected:
    void SetUp() override { RequireCodecLibraries(); }
};

TEST_F(Subtitle, TextSubtitlesAreReencoded) {
    const std::string dir = TempDir("subtitle");
    {
        // The inner scope closes the stream, which puts the cues on disk before ffmpeg reads them.
        std::ofstream srt(dir + "/in.srt");
        srt << "1\n00:00:00,200 --> 00:00:00,900\nHello there\n\n"
               "2\n00:00:01,000 --> 00:00:01,700\nSecond line\n\n";
    }
    const std::string input = dir + "/in.mkv";
    ASSERT_EQ(
        RunCommand("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                   "-i '" +
                   dir + "/in.srt' -c:v mpeg4 -c:s srt '" + input + "'"),
        0);
    const std::string output = dir + "/out.mkv";
    TTaskRunner runner;
    const TRunResult& r = runner.Run(input, output, {{"vcodec", "mpeg4"}, {"scodec", "srt"}});
    ASSERT_TRUE(r.opened) << r.openError;
    ASSERT_FALSE(r.failed) << r.error << runner.LogText();
    EXPECT_EQ(ProbeStreams(output), (std::vector<std::string>{"video:mpeg4", "subtitle:subrip"}));
    std::string text;
    RunCommand("ffmpeg -nostdin -v error -i '" + output + "' -map 0:s -f srt -", &text);
    EXPECT_NE(text.find("Hello there"), std::string::npos) << text;
    // Start and end are both part of the match, so a cue that kept its text but lost its 0.7 s
    // duration still fails.
    EXPECT_NE(text.find("00:00:01,000 --> 00:00:01,700"), std::string::npos) << text;
}

}  // namespace
}  // namespace vellasto::test

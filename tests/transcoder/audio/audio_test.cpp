// Audio output on known inputs: volume, resampling with channel change, start padding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/transcoder/transcode_fixture.h"

namespace vellasto::test {
namespace {

// Largest absolute sample of a file decoded to 16-bit PCM.
int PeakOf(const std::string& path) {
    std::string pcm;
    RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -f s16le -acodec pcm_s16le -", &pcm);
    int peak = 0;
    // Steps by whole 16-bit samples; an odd last byte is ignored, and empty output gives a peak of
    // 0.
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        int16_t s;
        // Copying avoids reading the char buffer through an int16_t pointer. The bytes are
        // little-endian, so the host must be too.
        std::memcpy(&s, pcm.data() + i, 2);
        // Widened to int first, because 32768, the absolute value of -32768, does not fit in 16
        // bits.
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

class Audio : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without the libraries.
    void SetUp() override { RequireCodecLibraries(); }
};

TEST_F(Audio, VolumeScalesEverySample) {
    const std::string dir = TempDir("volume");
    TTaskRunner plain, doubled;
    ASSERT_FALSE(plain.Run(SmallRaAudio(), dir + "/plain.wav", {{"acodec", "pcm_s16le"}}).failed);
    // 512 is twice the neutral volume of 256.
    doubled.task->SetAudioVolume(512);
    ASSERT_FALSE(
        doubled.Run(SmallRaAudio(), dir + "/double.wav", {{"acodec", "pcm_s16le"}}).failed);
    const int a = PeakOf(dir + "/plain.wav");
    const int b = PeakOf(dir + "/double.wav");
    // On near silence the comparison below would pass whatever the volume did. The doubled peak
    // must also stay under 32767, or saturation would break the ratio.
    ASSERT_GT(a, 1000);
    EXPECT_NEAR(b, 2 * a, 2);
}

TEST_F(Audio, ResamplesAndMixesDownToTheEncoderFormat) {
    const std::string output = TempDir("resample") + "/out.wav";
    TTaskRunner runner;
    const TRunResult& r =
        runner.Run(SmallRaAudio(), output, {{"acodec", "pcm_s16le"}, {"ar", "22050"}, {"ac", "1"}});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(Probe(output, "stream=sample_rate,channels"),
              (std::vector<std::string>{"22050", "1"}));
    EXPECT_NEAR(ProbeDuration(output), 2.0, 0.05);
}

// The last column is the codec name ffprobe reports, which can differ from the encoder asked for:
// libfaac gives aac. AC-3 and AAC each appear with two extensions to cover both containers.
TEST_F(Audio, EncodersWithTheirOwnSampleFormatsGetWholeFrames) {
    struct Case {
        const char* codec;
        const char* extension;
        const char* name;
    } cases[] = {{"libfaac", "m4a", "aac"},   {"mp2", "mp2", "mp2"},
                 {"vorbis", "ogg", "vorbis"}, {"wmav2", "wma", "wmav2"},
                 {"ac3", "ac3", "ac3"},       {"ac3", "ra", "ac3"},
                 {"libfaac", "aac", "aac"},   {"libamr_nb", "amr", "amr_nb"}};
    for (const Case& c : cases) {
        // Names repeat among the cases, but TempDir numbers its folders, so no case overwrites
        // another's output.
        const std::string output = TempDir(c.name) + "/out." + c.extension;
        TTaskRunner runner;
        const TRunResult& r = runner.Run(SmallRaAudio(), output, {{"acodec", c.codec}});
        ASSERT_FALSE(r.failed) << c.codec << ": " << r.error;
        EXPECT_EQ(ProbeStreams(output), std::vector<std::string>{std::string("audio:") + c.name});
        // The tolerance is wider than for PCM because encoders that work in whole frames can
        // lengthen the output with padding and delay.
        EXPECT_NEAR(ProbeDuration(output), 2.0, 0.15) << c.codec;
    }
}

// A muxer without private options of its own (AU) must open as well.
TEST_F(Audio, AuOutputCarriesBigEndianPcm) {
    const std::string output = TempDir("au") + "/out.au";
    TTaskRunner runner;
    const TRunResult& r = runner.Run(SmallRaAudio(), output, {{"acodec", "pcm_s16be"}});
    // Opening is checked apart from the run so that a muxer that refuses to open reports its own
    // error.
    ASSERT_TRUE(r.opened) << r.openError;
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(ProbeStreams(output), std::vector<std::string>{"audio:pcm_s16be"});
    EXPECT_NEAR(ProbeDuration(output), 2.0, 0.05);
}

TEST_F(Audio, LateAudioIsPaddedWithSilenceWhenSyncing) {
    // The offset applies to the input named after it, so the picture starts at 0 and the sound at
    // 0.5 s.
    const std::string input =
        MakeFixture("late_audio.mkv",
                    "-f lavfi -i testsrc=size=176x144:rate=25:duration=2.5 -itsoffset 0.5 "
                    "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                    "-c:v mpeg4 -c:a ac3 -b:a 64k -ac 2 -f matroska");
    const std::string output = TempDir("late") + "/out.wav";
    TTaskRunner runner;
    runner.task->SetAudioSyncMethod(1);
    const TRunResult& r =
        runner.Run(input, output, {{"vn", ""}, {"acodec", "pcm_s16le"}, {"v", "3"}});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_TRUE(runner.Logged("audio samples of silence")) << runner.LogText();
    // 0.5 s of silence and 2 s of tone. Without padding the file would last about 2.0 s, outside
    // the tolerance, so this shows the silence was written and not just logged.
    EXPECT_NEAR(ProbeDuration(output), 2.5, 0.1);
}

}  // namespace
}  // namespace vellasto::test

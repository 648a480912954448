// Audio kept in the decoder's sample format up to the encoder: level, length, start and
// quality against the ffmpeg program on the same settings, for encoders that take 16-bit,
// 32-bit and floating-point samples, packed and planar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/transcoder/transcode_fixture.h"

namespace vellasto::test {
namespace {

// A file decoded to mono 32-bit float samples at 44100 Hz.
std::vector<float> DecodeMono(const std::string& path) {
    std::string raw;
    RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -ac 1 -ar 44100 -f f32le -", &raw);
    std::vector<float> samples(raw.size() / 4);
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}

double LevelDb(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += static_cast<double>(v) * v;
    return 10 * std::log10(sum / std::max<size_t>(s.size(), 1) + 1e-20);
}

// Signal to difference ratio of a against the reference, over their common length.
double SnrDb(const std::vector<float>& reference, const std::vector<float>& a) {
    const size_t n = std::min(reference.size(), a.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += static_cast<double>(reference[i]) * reference[i];
        const double d = static_cast<double>(reference[i]) - a[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / (noise + 1e-20));
}

// 3 s of a tone under noise, as real recordings carry, in AC-3 (float decoder output).
std::string NoisyInput() {
    return MakeFixture("noisy_tone_ac3.mka",
                       "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)+0.1*(random(0)-0.5)|"
                       "0.4*sin(2*PI*660*t)+0.1*(random(1)-0.5):s=44100:d=3\" "
                       "-c:a ac3 -b:a 384k -f matroska");
}

TEST(AudioQuality, MatchesTheFfmpegProgramOnTheSameSettings) {
    RequireCodecLibraries();
    struct Case {
        const char* name;
        const char* extension;
        OptionList options;
        int volume;
        std::string ffmpegArgs;
        double snrMarginDb;  // our quality may fall short of ffmpeg's by this much
    } cases[] = {
        {"wav", "wav", {{"acodec", "pcm_s16le"}}, 256, "-c:a pcm_s16le", 0.1},
        {"wav_mono_22k",
         "wav",
         {{"acodec", "pcm_s16le"}, {"ar", "22050"}, {"ac", "1"}},
         256,
         "-c:a pcm_s16le -ar 22050 -ac 1",
         0.5},
        // The volume rule works on 16-bit samples for a 16-bit encoder and so rounds once
        // more than ffmpeg's filter: still some 90 dB above the difference.
        {"wav_louder", "wav", {{"acodec", "pcm_s16le"}}, 384, "-c:a pcm_s16le -af volume=1.5", 8.0},
        {"aac", "m4a", {{"acodec", "aac"}, {"ab", "128000"}}, 256, "-c:a aac -b:a 128k", 0.5},
        {"mp3",
         "mp3",
         {{"acodec", "libmp3lame"}, {"ab", "128000"}},
         256,
         "-c:a libmp3lame -b:a 128k",
         0.5},
        {"mp2_quieter",
         "mp2",
         {{"acodec", "mp2"}, {"ab", "192000"}},
         128,
         "-c:a mp2 -b:a 192k -af volume=0.5",
         0.5},
    };
    const std::string input = NoisyInput();
    const std::vector<float> source = DecodeMono(input);
    ASSERT_GT(source.size(), 44100u * 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = TempDir(std::string("quality_") + c.name);
        const std::string ours = dir + "/ours." + c.extension;
        const std::string theirs = dir + "/theirs." + c.extension;
        TTaskRunner runner;
        runner.task->SetAudioVolume(c.volume);
        const TRunResult& r = runner.Run(input, ours, c.options);
        ASSERT_FALSE(r.failed) << r.error;
        ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -i '" + input + "' -threads 1 " +
                             c.ffmpegArgs + " '" + theirs + "'"),
                  0);
        const std::vector<float> a = DecodeMono(ours);
        const std::vector<float> b = DecodeMono(theirs);
        // Length within one encoder frame, level within a tenth of a decibel.
        EXPECT_NEAR(static_cast<double>(a.size()), static_cast<double>(b.size()), 1152);
        EXPECT_NEAR(LevelDb(a), LevelDb(b), 0.1);
        // In sync: the same start, and the two outputs agree sample for sample far
        // better than either agrees with a shifted copy.
        EXPECT_NEAR(ProbeDuration(ours), ProbeDuration(theirs), 0.03);
        EXPECT_GT(SnrDb(b, a), 20.0);
        // Quality against the source (scaled by the volume) at least ffmpeg's.
        std::vector<float> reference = source;
        for (float& v : reference) v *= static_cast<float>(c.volume) / 256;
        EXPECT_GE(SnrDb(reference, a), SnrDb(reference, b) - c.snrMarginDb);
    }
}

}  // namespace
}  // namespace vellasto::test

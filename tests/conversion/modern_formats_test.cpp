// Today's formats on real RealMedia: codecs and container, clean decoding, A/V sync,
// quality levels, and the lossless archive's pictures and sound against the decoders' own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

struct TodaysFormat {
    const char* name;
    const char* extension;
    const char* container;  // as ffprobe names it
    const char* video;      // "" for audio only
    const char* audio;
};

const TodaysFormat kFormats[] = {
    {"MP4 - H.264 / AAC (any device)", ".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
    {"MP4 - H.265 / AAC (smaller)", ".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "hevc", "aac"},
    {"WebM - AV1 / Opus", ".webm", "matroska,webm", "av1", "opus"},
    {"WebM - VP9 / Opus", ".webm", "matroska,webm", "vp9", "opus"},
    {"MKV - Lossless archive (FFV1 + FLAC)", ".mkv", "matroska,webm", "ffv1", "flac"},
    {"FLAC - Free Lossless Audio", ".flac", "flac", "", "flac"},
    {"Opus - Audio", ".opus", "ogg", "", "opus"},
};

// Converts input into a fresh folder; the output's path, or "" when the conversion failed.
std::string Convert(const TodaysFormat& format, const std::string& input,
                    const std::string& extraArgs = "") {
    static int counter = 0;
    const std::string folder = test::TempDir("today") + "/" + std::to_string(++counter);
    fs::create_directories(folder);
    const test::CliRun run = test::RunCli("--format " + test::Quote(format.name) + " " + extraArgs +
                                          " -o " + test::Quote(folder) + " " + test::Quote(input));
    EXPECT_EQ(run.Status, 0) << run.Out;
    const std::string output = folder + "/" + fs::path(input).stem().string() + format.extension;
    return fs::exists(output) ? output : "";
}

std::string DecodeErrors(const std::string& path) {
    std::string out;
    test::RunCommand("ffmpeg -nostdin -v error -i " + test::Quote(path) + " -f null - 2>&1", &out);
    return out;
}

TEST(TodaysFormats, RealSamplesGiveTheirCodecsAndDecodeCleanly) {
    if (test::SamplesDir().empty()) GTEST_SKIP() << "no RealMedia samples";
    for (const char* sample : {"rv30_cook_bframes.rm", "rv20_sipr_vfr.rm"}) {
        for (const TodaysFormat& format : kFormats) {
            SCOPED_TRACE(std::string(sample) + " into " + format.name);
            const std::string output = Convert(format, test::Sample(sample));
            ASSERT_FALSE(output.empty());
            EXPECT_EQ(test::Probe(output, "format=format_name"),
                      std::vector<std::string>{format.container});
            std::vector<std::string> codecs;
            if (*format.video) codecs.push_back(format.video);
            codecs.push_back(format.audio);
            EXPECT_EQ(test::Probe(output, "stream=codec_name"), codecs);
            EXPECT_EQ(DecodeErrors(output), "");
        }
    }
}

// A picture-only source whose decoded pictures come in pairs 1 ms apart at 15 fps: each
// video format writes the pictures alone, with timestamps that move on (a repeated one
// made the MP4 muxer refuse the file), keeping about as many pictures as the ffmpeg
// program does on the same settings.
TEST(TodaysFormats, PictureOnlySourceWithPicturesCloserThanAFrame) {
    if (test::SamplesDir().empty()) GTEST_SKIP() << "no RealMedia samples";
    const std::string input = test::Sample("rv20_noaudio_index.rm");
    const std::string reference = test::TempDir("today") + "/reference.mp4";
    ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -i " + test::Quote(input) +
                               " -c:v libx264 -crf 23 -threads 1 " + test::Quote(reference)),
              0);
    const int referencePictures = test::CountPictures(reference);
    for (const TodaysFormat& format : kFormats) {
        if (!*format.video) continue;
        SCOPED_TRACE(format.name);
        const std::string output = Convert(format, input);
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(test::Probe(output, "stream=codec_name"), std::vector<std::string>{format.video});
        // Decoded by ffprobe: the ffmpeg program's own output side complains of pictures
        // 1 ms apart (the lossless archive keeps them so), whatever file they come from.
        std::string errors;
        test::RunCommand(
            "ffprobe -v error -show_frames " + test::Quote(output) + " 2>&1 >/dev/null", &errors);
        EXPECT_EQ(errors, "");
        const std::vector<std::string> dts = test::Probe(output, "packet=dts");
        EXPECT_GT(dts.size(), 50u);
        for (size_t i = 1; i < dts.size(); ++i) {
            ASSERT_LT(std::stoll(dts[i - 1]), std::stoll(dts[i])) << "packet " << i;
        }
        if (std::string(format.video) != "ffv1") {
            EXPECT_NEAR(test::CountPictures(output), referencePictures, 2);
        }
    }
}

// Highest makes the largest file, Lowest the smallest.
TEST(TodaysFormats, QualityLevelsOrderTheSizes) {
    if (test::SamplesDir().empty()) GTEST_SKIP() << "no RealMedia samples";
    const std::string input = test::Sample("rv30_cook_bframes.rm");
    for (const TodaysFormat& format : kFormats) {
        if (std::string(format.audio) == "flac") continue;  // lossless: no levels
        SCOPED_TRACE(format.name);
        std::uintmax_t previous = UINTMAX_MAX;
        for (const char* level : {"Highest", "Normal", "Lowest"}) {
            const std::string output =
                Convert(format, input,
                        std::string("--video-quality ") + level + " --audio-quality " + level);
            ASSERT_FALSE(output.empty());
            const std::uintmax_t size = fs::file_size(output);
            EXPECT_LT(size, previous) << level;
            previous = size;
        }
    }
}

// Times at which the picture turns white.
std::vector<double> FlashStarts(const std::vector<test::PictureSample>& pictures) {
    std::vector<double> starts;
    bool white = false;
    for (const auto& p : pictures) {
        const bool now = p.Luma > 200;
        if (now && !white) starts.push_back(p.Time);
        white = now;
    }
    return starts;
}

TEST(TodaysFormats, EveryFlashMeetsItsBeepWithinOneFrame) {
    const std::string input = test::FlashBeepSource("25", "25");
    const double frame = 1.0 / 25;
    for (const TodaysFormat& format : kFormats) {
        if (!*format.video) continue;
        SCOPED_TRACE(format.name);
        const std::string output = Convert(format, input);
        ASSERT_FALSE(output.empty());
        const test::DecodedTimeline timeline = test::DecodeTimeline(output);
        const std::vector<double> flashes = FlashStarts(timeline.Pictures);
        ASSERT_EQ(flashes.size(), static_cast<size_t>(test::kFlashBeepSeconds));
        ASSERT_EQ(timeline.SoundStarts.size(), static_cast<size_t>(test::kFlashBeepSeconds - 1));
        for (size_t i = 0; i < timeline.SoundStarts.size(); ++i) {
            EXPECT_LE(std::fabs(flashes[i + 1] - timeline.SoundStarts[i]), frame + 0.002)
                << "flash at " << flashes[i + 1] << " s, beep at " << timeline.SoundStarts[i];
        }
    }
}

// Per-picture MD5 of the decoded pictures of the first video stream, every picture as it
// comes from the decoder (none repeated or dropped), in order.
std::vector<std::string> PictureHashes(const std::string& path) {
    std::string out;
    test::RunCommand("ffmpeg -nostdin -v error -i " + test::Quote(path) +
                         " -map 0:v:0 -fps_mode passthrough -f framemd5 - | grep -v '^#' | "
                         "awk -F, '{print $6}'",
                     &out);
    std::vector<std::string> hashes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) hashes.push_back(line);
    return hashes;
}

std::vector<double> PictureTimes(const std::string& path) {
    std::vector<double> times;
    for (const std::string& t :
         test::Probe(path, "frame=best_effort_timestamp_time -select_streams v:0"))
        times.push_back(std::stod(t));
    return times;
}

// Raw samples of the first audio stream as the ffmpeg program decodes them.
template <typename T>
std::vector<T> DecodedSamples(const std::string& path, const char* format) {
    const std::string raw = path + "." + format;
    EXPECT_EQ(test::RunCommand("ffmpeg -nostdin -y -v error -i " + test::Quote(path) +
                               " -map 0:a:0 -f " + format + " " + test::Quote(raw)),
              0);
    const std::string bytes = test::ReadFile(raw);
    std::vector<T> samples(bytes.size() / sizeof(T));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
    return samples;
}

TEST(LosslessArchive, PicturesAreTheDecodersOwnEveryOneAtItsTime) {
    if (test::SamplesDir().empty()) GTEST_SKIP() << "no RealMedia samples";
    const TodaysFormat& lossless = kFormats[4];
    // A .rmvb file is read directly, not through the fixed-rate wrapper: variable timing
    // (80/160 ms steps) is kept, no picture repeated.
    const std::string rmvb = test::TempDir("lossless-rmvb") + "/variable.rmvb";
    fs::copy_file(test::Sample("rv20_sipr_vfr.rm"), rmvb);
    for (const std::string& input :
         {test::Sample("rv30_cook_bframes.rm"), test::Sample("rv20_noaudio_index.rm"), rmvb}) {
        SCOPED_TRACE(input);
        const std::string output = Convert(lossless, input);
        ASSERT_FALSE(output.empty());
        const std::vector<std::string> source = PictureHashes(input);
        ASSERT_FALSE(source.empty());
        EXPECT_EQ(PictureHashes(output), source);
        // Every picture keeps its step from the first (within the millisecond of RealMedia's
        // timestamps, which the source's guessed times may be off by).
        const std::vector<double> sourceTimes = PictureTimes(input);
        const std::vector<double> times = PictureTimes(output);
        ASSERT_EQ(times.size(), sourceTimes.size());
        for (size_t i = 1; i < times.size(); ++i) {
            EXPECT_NEAR(times[i] - times[0], sourceTimes[i] - sourceTimes[0], 0.0015)
                << "picture " << i;
            EXPECT_GT(times[i], times[i - 1]) << "picture " << i;
        }
    }
}

// FLAC stores integers: every sample is the decoder's floating-point one rounded to 24 bits.
// The decoder's value first becomes a 32-bit integer (rounded), so a value within 2^-9 of a
// 24-bit step's midpoint may land one step away.
TEST(LosslessArchive, SoundIsTheDecodersRoundedTo24Bits) {
    if (test::SamplesDir().empty()) GTEST_SKIP() << "no RealMedia samples";
    for (const char* sample : {"rv30_cook_bframes.rm", "cook_stereo.rm"}) {
        for (int f : {4, 5}) {
            SCOPED_TRACE(std::string(sample) + " into " + kFormats[f].name);
            const std::string output = Convert(kFormats[f], test::Sample(sample));
            ASSERT_FALSE(output.empty());
            EXPECT_EQ(test::Probe(output, "stream=bits_per_raw_sample -select_streams a:0"),
                      std::vector<std::string>{"24"});
            const std::vector<float> source = DecodedSamples<float>(test::Sample(sample), "f32le");
            const std::vector<int32_t> stored = DecodedSamples<int32_t>(output, "s32le");
            ASSERT_EQ(stored.size(), source.size());
            size_t exact = 0;
            for (size_t i = 0; i < source.size(); ++i) {
                const double rounded = std::floor(static_cast<double>(source[i]) * 8388608.0 + 0.5);
                const double kept = static_cast<double>(stored[i] / 256);
                ASSERT_LE(std::fabs(kept - rounded), 1.0) << "sample " << i;
                exact += kept == rounded ? 1 : 0;
            }
            EXPECT_GT(static_cast<double>(exact), 0.999 * static_cast<double>(source.size()));
        }
    }
}

}  // namespace
}  // namespace vellasto

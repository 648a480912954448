// Pictures and sound stay together when the output's frame rate differs from the source's,
// and the picture lasts as long as the source's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

constexpr double kSourceSeconds = test::kFlashBeepSeconds;
constexpr double kMeasureSlack = 0.012;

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

TEST(VideoSync, EveryFlashMeetsItsBeep) {
    struct Source {
        const char* name;
        const char* rate;
    };
    const Source sources[] = {{"5", "5"}, {"15", "15"}, {"25", "25"}, {"29.97", "30000/1001"}};
    struct Target {
        const char* format;
        const char* extension;
        double fps;
    };
    // Rising and falling rates: 15, 25 and 29.97 fps into 25, 29.97 and 15 fps.
    const Target targets[] = {{"iPod (*.mp4)", ".mp4", 25.0},
                              {"PSP Video (*.mp4)", ".mp4", 30000.0 / 1001.0},
                              {"FLV - Flash Flv Video (*.flv)", ".flv", 15.0},
                              {"3GP - Mobile Video Format (*.3gp)", ".3gp", 25.0}};
    const std::string out = test::TempDir("sync");
    for (const Source& source : sources) {
        const std::string input = test::FlashBeepSource(source.name, source.rate);
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(source.name) + " fps into " + target.format);
            const std::string folder =
                out + "/" + source.name + "-" + std::to_string(&target - targets);
            fs::create_directories(folder);
            const test::CliRun run =
                test::RunCli("--format " + test::Quote(target.format) + " -o " +
                             test::Quote(folder) + " " + test::Quote(input));
            ASSERT_EQ(run.Status, 0) << run.Out;
            const std::string output =
                folder + "/" + fs::path(input).stem().string() + target.extension;
            const test::DecodedTimeline timeline = test::DecodeTimeline(output);
            ASSERT_FALSE(timeline.Pictures.empty());
            const std::vector<double> flashes = FlashStarts(timeline.Pictures);
            // The beep at 0 s has no silence before it; every later one does.
            ASSERT_EQ(timeline.SoundStarts.size(), static_cast<size_t>(kSourceSeconds - 1));
            ASSERT_EQ(flashes.size(), static_cast<size_t>(kSourceSeconds));
            const double frame = 1.0 / target.fps;
            for (size_t i = 0; i < timeline.SoundStarts.size(); ++i) {
                const double beep = timeline.SoundStarts[i];
                const double flash = flashes[i + 1];
                // The flash lands on the output frame nearest to it; the beep's measured start
                // may be a few milliseconds off its true one, and the codecs' delays too.
                EXPECT_LE(std::fabs(flash - beep), frame / 2 + kMeasureSlack)
                    << "flash at " << flash << " s, beep at " << beep << " s";
            }
            // The last picture stays until the source ends.
            const double videoEnd = timeline.Pictures.back().Time + frame;
            EXPECT_NEAR(videoEnd, kSourceSeconds, frame) << "video ends at " << videoEnd << " s";
        }
    }
}

// Video CD and Super Video CD output as many pictures as the ffmpeg program's on the same
// settings.
TEST(VideoSync, DiscFormatsKeepEveryPicture) {
    const std::string input = test::FlashBeepSource("25", "25");
    const std::string out = test::TempDir("disc");
    const char* formats[] = {"Video CD (*.mpg)", "Super Video CD (*.mpg)"};
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        const std::string folder = out + "/" + std::to_string(&format - formats);
        fs::create_directories(folder);
        ASSERT_EQ(test::RunCli("--format " + test::Quote(format) + " -o " + test::Quote(folder) +
                               " " + test::Quote(input))
                      .Status,
                  0);
        const std::string ours = folder + "/flash_beep_25.mpg";
        const std::string theirs = folder + "/reference.mpg";
        ASSERT_TRUE(test::ConvertWithFfmpeg(input, test::OptionRecord(format, input), theirs));
        EXPECT_EQ(test::CountPictures(ours), test::CountPictures(theirs));
    }
}

// The first packet of `path` whose decoding time does not follow the one before in its
// stream, as "stream N: T after T"; empty when every stream's times increase.
std::string RepeatedDecodingTime(const std::string& path) {
    // Stream index and decoding time, one line each.
    const std::vector<std::string> values = test::Probe(path, "packet=stream_index,dts_time");
    std::map<std::string, double> last;
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        if (values[i + 1] == "N/A") continue;
        const std::string& stream = values[i];
        const double dts = std::stod(values[i + 1]);
        const auto it = last.find(stream);
        if (it != last.end() && dts <= it->second)
            return "stream " + stream + ": " + values[i + 1] + " after " +
                   std::to_string(it->second);
        last[stream] = dts;
    }
    return values.empty() ? "no packets" : std::string();
}

// Pictures that come in runs of identical ones (the flashes) and I-pictures that start
// where a pack of the program stream may end: every picture keeps its own time.
TEST(VideoSync, DiscPicturesKeepTheirOwnTimes) {
    const std::string out = test::TempDir("disc-times");
    const char* formats[] = {"Video CD (*.mpg)", "MPEG-1 Movie (*.mpg)"};
    for (const char* rate : {"15", "25"}) {
        const std::string input = test::FlashBeepSource(rate, rate);
        for (const char* format : formats) {
            SCOPED_TRACE(std::string(rate) + " fps into " + format);
            const std::string folder = out + "/" + rate + "-" + std::to_string(&format - formats);
            ASSERT_EQ(test::RunCli("--format " + test::Quote(format) + " -o " +
                                   test::Quote(folder) + " " + test::Quote(input))
                          .Status,
                      0);
            const std::string output = folder + "/flash_beep_" + rate + ".mpg";
            EXPECT_EQ(RepeatedDecodingTime(output), "");
            const std::vector<test::PictureSample> pictures = test::DecodeTimeline(output).Pictures;
            ASSERT_GT(pictures.size(), 2u);
            const double frame = pictures[1].Time - pictures[0].Time;
            for (size_t i = 1; i < pictures.size(); ++i)
                ASSERT_NEAR(pictures[i].Time - pictures[0].Time, static_cast<double>(i) * frame,
                            0.001)
                    << "picture " << i;
        }
    }
}

// Every format of the catalogue writes increasing decoding times from a source whose
// picture rate rises and falls.
TEST(VideoSync, EveryFormatWritesIncreasingDecodingTimes) {
    // 30 fps for the first half of each second, 10 fps for the second.
    const std::string input = test::MakeFixture(
        "variable_rate.rm",
        "-f lavfi -i \"testsrc2=size=160x120:rate=30,"
        "select='lt(mod(t\\,1)\\,0.5)+not(mod(n\\,3))'\" "
        "-f lavfi -i sine=sample_rate=44100 -fps_mode vfr -c:v rv20 -b:v 200k -c:a ac3 -t 2");
    const std::string out = test::TempDir("every-format-dts");
    const std::vector<std::string> formats = test::CatalogueFormats();
    ASSERT_FALSE(formats.empty());
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(formats[i]);
        const std::string folder = out + "/" + std::to_string(i);
        ASSERT_EQ(test::RunCli("--format " + test::Quote(formats[i]) + " -o " +
                               test::Quote(folder) + " " + test::Quote(input))
                      .Status,
                  0);
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(RepeatedDecodingTime(entry.path().string()), "") << entry.path();
    }
}

}  // namespace
}  // namespace vellasto

// Sound keeps its place on the timeline through the AMR-NB encoder of 3GP output.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

TEST(AudioStart, AmrNbIn3gpKeepsEveryBeepInPlace) {
    const std::string input = test::FlashBeepSource("25", "25");
    const std::string out = test::TempDir("amr-start");
    ASSERT_EQ(test::RunCli("--format \"3GP - Mobile Video Format (*.3gp)\" -o " + test::Quote(out) +
                           " " + test::Quote(input))
                  .Status,
              0);
    const std::string output = out + "/flash_beep_25.3gp";
    ASSERT_EQ(test::Probe(output, "stream=codec_name -select_streams a:0"),
              std::vector<std::string>{"amr_nb"});
    const std::vector<double> source = test::DecodeTimeline(input).SoundStarts;
    const std::vector<double> converted = test::DecodeTimeline(output).SoundStarts;
    ASSERT_EQ(source.size(), static_cast<size_t>(test::kFlashBeepSeconds - 1));
    ASSERT_EQ(converted.size(), source.size());
    // The codec softens a beep's start by a few milliseconds; a shift of the whole sound
    // shows in the mean.
    double sum = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        EXPECT_NEAR(converted[i], source[i], 0.007) << "beep " << i + 1;
        sum += converted[i] - source[i];
    }
    EXPECT_LT(std::fabs(sum / static_cast<double>(source.size())), 0.005);
}

// Sound that starts after the picture, as a decoder with a delay gives it: the AMR-NB
// formats start their sound with the video, silence first, and the beep stays in place.
TEST(AudioStart, AmrNbSoundStartsWithTheVideo) {
    const std::string input = test::MakeFixture(
        "late_sound.mkv",
        "-f lavfi -i testsrc2=size=176x144:rate=25 -itsoffset 0.064 "
        "-f lavfi -i \"aevalsrc=if(between(t\\,0.5\\,0.6)\\,0.5*sin(2*PI*1000*t)\\,0):s=44100\" "
        "-c:v mpeg4 -b:v 200k -c:a ac3 -t 2");
    ASSERT_EQ(test::Probe(input, "stream=start_time -select_streams a:0"),
              std::vector<std::string>{"0.058000"});
    const std::vector<double> source = test::DecodeTimeline(input).SoundStarts;
    ASSERT_EQ(source.size(), 1u);
    struct Case {
        const char* format;
        const char* file;
    };
    const Case cases[] = {{"3GP - Mobile Video Format (*.3gp)", "late_sound.3gp"},
                          {"3G2 - Mobile Video Format (*.3g2)", "late_sound.3g2"},
                          {"BlackBerry 3GP Video (*.3gp)", "late_sound.3gp"}};
    const std::string out = test::TempDir("amr-late-start");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string folder = out + "/" + std::to_string(&c - cases);
        ASSERT_EQ(test::RunCli("--format " + test::Quote(c.format) + " -o " + test::Quote(folder) +
                               " " + test::Quote(input))
                      .Status,
                  0);
        const std::string output = folder + "/" + c.file;
        EXPECT_EQ(test::Probe(output, "stream=codec_name,start_time -select_streams a:0"),
                  (std::vector<std::string>{"amr_nb", "0.000000"}));
        const std::vector<double> converted = test::DecodeTimeline(output).SoundStarts;
        ASSERT_EQ(converted.size(), 1u);
        EXPECT_NEAR(converted[0], source[0], 0.007);
    }
}

}  // namespace
}  // namespace vellasto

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

}  // namespace
}  // namespace vellasto

// Sound starts with the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

double StartTime(const std::string& path, const char* stream) {
    const auto values = test::Probe(
        path, std::string("stream=start_time -select_streams ") + stream);
    return values.empty() ? NAN : std::stod(values[0]);
}

TEST(AudioStart, AmrNbIn3gpStartsWithTheVideo) {
    const std::string input = test::SmallRmVideo();
    const std::string out = test::TempDir("amr-start");
    ASSERT_EQ(test::RunCli("--format \"3GP - Mobile Video Format (*.3gp)\" -o " +
                           test::Quote(out) + " " + test::Quote(input))
                  .Status,
              0);
    const std::string output = out + "/" + fs::path(input).stem().string() + ".3gp";
    ASSERT_EQ(test::Probe(output, "stream=codec_name -select_streams a:0"),
              std::vector<std::string>{"amr_nb"});
    EXPECT_NEAR(StartTime(output, "a:0"), StartTime(output, "v:0"), 0.001);
}

}  // namespace
}  // namespace vellasto

// The Apple device formats carry mono or stereo sound only, as the channel choice says.
#include <gtest/gtest.h>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

TEST(DeviceChannels, FiveOneSourceGivesTheChosenChannels) {
    const std::string input =
        test::MakeFixture("surround.rm",
                          "-f lavfi -i testsrc2=size=176x144:rate=25 "
                          "-f lavfi -i \"sine=sample_rate=48000,aformat=channel_layouts=5.1\" "
                          "-c:v rv20 -b:v 200k -c:a ac3 -t 1");
    struct Case {
        const char* format;
        const char* channels;
        const char* expected;
    };
    const Case cases[] = {
        {"iPod (*.mp4)", "Stereo", "2"},       {"iPod (*.mp4)", "Mono", "1"},
        {"iPod Touch (*.mp4)", "Stereo", "2"}, {"iPod Touch (*.mp4)", "Mono", "1"},
        {"Apple TV (*.mp4)", "Stereo", "2"},   {"Apple TV (*.mp4)", "Mono", "1"},
    };
    const std::string out = test::TempDir("device-channels");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.channels);
        const std::string folder = out + "/" + std::to_string(&c - cases);
        ASSERT_EQ(test::RunCli("--format " + test::Quote(c.format) + " --channels " + c.channels +
                               " -o " + test::Quote(folder) + " " + test::Quote(input))
                      .Status,
                  0);
        EXPECT_EQ(test::Probe(folder + "/surround.mp4", "stream=channels -select_streams a:0"),
                  std::vector<std::string>{c.expected});
    }
}

}  // namespace
}  // namespace vellasto

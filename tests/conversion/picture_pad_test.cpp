// Letterbox bars are video black.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

// A wide white picture: fitted into 320x240 it gets bars above and below.
std::string WideWhiteSource() {
    return test::MakeFixture(
        "wide_white.rm",
        "-f lavfi -i color=c=white:size=320x180:rate=25 -f lavfi -i sine=sample_rate=44100 "
        "-c:v rv20 -b:v 200k -c:a ac3 -t 1");
}

TEST(PicturePad, LetterboxBarsAreVideoBlack) {
    const std::string input = WideWhiteSource();
    const std::string out = test::TempDir("letterbox");
    ASSERT_EQ(test::RunCli("--format \"iPod (*.mp4)\" --letterbox -o " + test::Quote(out) + " " +
                           test::Quote(input))
                  .Status,
              0);
    const std::string picture = out + "/first.yuv";
    ASSERT_EQ(test::RunCommand("ffmpeg -hide_banner -loglevel error -i " +
                               test::Quote(out + "/wide_white.mp4") +
                               " -frames:v 1 -pix_fmt yuv420p -f rawvideo " + test::Quote(picture)),
              0);
    const std::string yuv = test::ReadFile(picture);
    const int width = 320, height = 240;
    ASSERT_EQ(yuv.size(), static_cast<size_t>(width * height * 3 / 2));
    const auto sample = [&](size_t at) { return static_cast<int>(static_cast<uint8_t>(yuv[at])); };
    const size_t chromaU = width * height, chromaV = chromaU + width * height / 4;
    // Rows well inside the top and bottom bars, away from the picture's edge.
    for (int row : {1, 4, height - 5, height - 2}) {
        SCOPED_TRACE("row " + std::to_string(row));
        for (int x : {0, width / 2, width - 1}) {
            EXPECT_NEAR(sample(static_cast<size_t>(row) * width + x), 16, 2);
            const size_t c = static_cast<size_t>(row / 2) * (width / 2) + x / 2;
            EXPECT_NEAR(sample(chromaU + c), 128, 2);
            EXPECT_NEAR(sample(chromaV + c), 128, 2);
        }
    }
    // The picture itself is still white.
    EXPECT_NEAR(sample(static_cast<size_t>(height / 2) * width + width / 2), 235, 4);
}

// The padded frame displays at its own shape whatever aspect is chosen: a 16:9 flag on the
// 4:3 frame would stretch picture and bars a third too wide.
TEST(PicturePad, LetterboxedFrameDisplaysAtItsOwnShape) {
    const std::string input = WideWhiteSource();
    const std::string out = test::TempDir("letterbox-aspect");
    for (const char* aspect : {"Original", "4:3", "16:9"}) {
        SCOPED_TRACE(aspect);
        const std::string folder = out + "/" +
                                   (aspect[0] == '1'   ? "wide"
                                    : aspect[0] == '4' ? "four"
                                                       : "source");
        ASSERT_EQ(
            test::RunCli("--format \"iPod (*.mp4)\" --letterbox --aspect " + test::Quote(aspect) +
                         " -o " + test::Quote(folder) + " " + test::Quote(input))
                .Status,
            0);
        EXPECT_EQ(test::Probe(folder + "/wide_white.mp4",
                              "stream=width,height,display_aspect_ratio -select_streams v:0"),
                  (std::vector<std::string>{"320", "240", "4:3"}));
    }
}

}  // namespace
}  // namespace vellasto

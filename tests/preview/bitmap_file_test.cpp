// Snapshot bitmaps: the bytes of a 24-bit uncompressed file, exclusive creation, and nothing
// left behind when writing fails.
#include "preview/bitmap_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// Binary mode keeps every byte as written, which the offset checks below depend on. A file that
// cannot be opened yields an empty string rather than an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds the value from the highest byte down to the lowest, as the format stores numbers
// little-endian: 36 00 00 00 in hex reads as 54. The cast stops bytes above 127 from being
// sign-extended. There is no bounds check, so the caller must know that at + count fits.
uint32_t Le(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// 3 x 2 pixels, every one different, so order and padding show.
RgbPicture SmallPicture() {
    RgbPicture picture;
    picture.width = 3;
    picture.height = 2;
    // Gives 1, 11, 21 up to 171, which all fit in a byte and are all different.
    for (int i = 0; i < 18; ++i) picture.pixels.push_back(static_cast<uint8_t>(10 * i + 1));
    return picture;
}

TEST(BitmapFile, WritesA24BitUncompressedBottomUpBitmap) {
    const std::string path = test::TempDir("bitmap") + "/shot.bmp";
    ASSERT_EQ(WriteBitmapFile(path, SmallPicture()), BitmapWriteResult::Written);
    const std::string bytes = ReadFile(path);
    const size_t stride = 12;  // 9 bytes of pixels padded to 4
    // 54 bytes of headers and two rows of 12 make 78. This is an ASSERT because the reads that
    // follow index into the bytes without checking.
    ASSERT_EQ(bytes.size(), 54 + 2 * stride);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(Le(bytes, 2, 4), bytes.size());
    // The pixels start after a 14-byte file header and a 40-byte info header.
    EXPECT_EQ(Le(bytes, 10, 4), 54u);
    EXPECT_EQ(Le(bytes, 14, 4), 40u);
    EXPECT_EQ(Le(bytes, 18, 4), 3u);
    // The height is stored as a positive number, which in this format means that the bottom row
    // comes first.
    EXPECT_EQ(Le(bytes, 22, 4), 2u);
    EXPECT_EQ(Le(bytes, 26, 2), 1u);
    EXPECT_EQ(Le(bytes, 28, 2), 24u);
    EXPECT_EQ(Le(bytes, 30, 4), 0u);
    const RgbPicture picture = SmallPicture();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) {
                // Row 0 of the picture is the last in the file, and the colours are stored blue,
                // green, red. The red of the top left pixel (x, y and c all 0) is therefore at 54
                // + 12 + 0 + 2 = 68.
                const size_t fileAt = 54 + (1 - y) * stride + 3 * x + (2 - c);
                EXPECT_EQ(static_cast<uint8_t>(bytes[fileAt]), picture.pixels[(y * 3 + x) * 3 + c])
                    << x << "," << y << "," << c;
            }
    // ffmpeg reads it as the same picture.
    EXPECT_EQ(test::Probe(path, "stream=codec_name,width,height,pix_fmt"),
              (std::vector<std::string>{"bmp", "3", "2", "bgr24"}));
}

TEST(BitmapFile, NeverTouchesAnExistingFileAndLeavesNothingOnFailure) {
    const std::string folder = test::TempDir("bitmap");
    const std::string existing = folder + "/clip.bmp";
    std::ofstream(existing) << "keep me";
    std::string error;
    EXPECT_EQ(WriteBitmapFile(existing, SmallPicture(), &error), BitmapWriteResult::AlreadyExists);
    EXPECT_EQ(ReadFile(existing), "keep me");

    EXPECT_EQ(WriteBitmapFile(folder + "/no/such/folder.bmp", SmallPicture(), &error),
              BitmapWriteResult::Failed);
    EXPECT_FALSE(error.empty());

    RgbPicture empty;
    EXPECT_EQ(WriteBitmapFile(folder + "/empty.bmp", empty), BitmapWriteResult::Failed);
    EXPECT_FALSE(std::ifstream(folder + "/empty.bmp").good());

    // A disk that fills up half-way: the file size limit stops the write after 40 bytes.
    const std::string partial = folder + "/partial.bmp";
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write reports an error instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The whole file would take 78 bytes, so the write breaks off inside the headers. Only the
    // soft limit is lowered, so that the saved value can be put back.
    small.rlim_cur = 40;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is checked after the limit and the signal handler are restored, so that the
    // checks and their output do not run under the 40-byte limit.
    const BitmapWriteResult result = WriteBitmapFile(partial, SmallPicture(), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, BitmapWriteResult::Failed);
    EXPECT_FALSE(std::ifstream(partial).good());
}

}  // namespace
}  // namespace vellasto

/*
 * Checks that FileSizeByName gives the byte count of a regular file, following symbolic links, and
 * -1 for whatever is missing or no regular file.
 */
#include "codecs/file_size.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_media.h"

namespace vellasto {
namespace {

TEST(FileSizeByName, SizesOfFilesAndMinusOneForEverythingElse) {
    const std::string dir = test::TempDir("size");
    std::ofstream(dir + "/empty");
    std::ofstream(dir + "/five") << "12345";
    std::filesystem::create_symlink(dir + "/five", dir + "/link");
    std::filesystem::create_directory(dir + "/folder");
    // An empty file gives 0, which keeps it distinct from the -1 of a failure.
    EXPECT_EQ(FileSizeByName(dir + "/empty"), 0);
    EXPECT_EQ(FileSizeByName(dir + "/five"), 5);
    EXPECT_EQ(FileSizeByName(dir + "/link"), 5);
    EXPECT_EQ(FileSizeByName(dir + "/missing"), -1);
    EXPECT_EQ(FileSizeByName(dir + "/folder"), -1);
    EXPECT_EQ(FileSizeByName("/dev/null"), -1);
    EXPECT_EQ(FileSizeByName(""), -1);
}

TEST(FileSizeByName, SizesBeyondFourGigabytes) {
    const std::string path = test::TempDir("size") + "/sparse";
    std::ofstream(path).close();
    // 5368709127 bytes, above the 32-bit limit of 4294967296; a size cut to 32 bits would come
    // back as 1073741831.
    const int64_t size = (int64_t{5} << 30) + 7;
    ASSERT_EQ(truncate(path.c_str(), size), 0);  // sparse: takes no disk space
    EXPECT_EQ(FileSizeByName(path), size);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace vellasto

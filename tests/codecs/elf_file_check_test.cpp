// A library file cut short is refused before the loader maps it (which would end the process
// with SIGBUS); whole libraries and files that are no ELF object pass to the loader.
#include "codecs/elf_file_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

const char* kLibrary = "/usr/lib/x86_64-linux-gnu/libavutil.so.57";

std::string CopyCut(const std::string& folder, uintmax_t size) {
    const std::string path = folder + "/lib-" + std::to_string(size) + ".so";
    fs::copy_file(kLibrary, path, fs::copy_options::overwrite_existing);
    fs::resize_file(path, size);
    return path;
}

TEST(ElfFileCheckTest, RefusesALibraryCutShort) {
    if (!fs::exists(kLibrary)) GTEST_SKIP() << kLibrary << " is not installed";
    const std::string folder = test::TempDir("elf-check");
    const uintmax_t whole = fs::file_size(kLibrary);
    std::string reason;
    EXPECT_TRUE(ElfFileComplete(CopyCut(folder, whole), &reason)) << reason;
    for (uintmax_t size : {uintmax_t{8}, uintmax_t{100}, uintmax_t{4096}, whole / 2, whole - 1}) {
        reason.clear();
        EXPECT_FALSE(ElfFileComplete(CopyCut(folder, size), &reason)) << size;
        EXPECT_NE(reason.find("cut short"), std::string::npos) << reason;
    }
}

TEST(ElfFileCheckTest, LeavesOtherFilesToTheLoader) {
    const std::string folder = test::TempDir("elf-check-other");
    std::ofstream(folder + "/script.so") << "/* GNU ld script */\nINPUT(libx.so)\n";
    std::string reason;
    EXPECT_TRUE(ElfFileComplete(folder + "/script.so", &reason));
    EXPECT_TRUE(ElfFileComplete(folder + "/missing.so", &reason));
}

}  // namespace
}  // namespace vellasto

// The order a folder's files take in the list is the order of their names' bytes, whatever the
// locale: every task of a sharded run, on whichever machine, counts positions in one list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;
using test::Quote;

// Names in several cases and scripts, in the order of their UTF-8 bytes: blank < '-' < '.'
// < '/' < digits < capitals < '_' < small letters < two-byte letters. No locale's collation
// gives this order (they ignore punctuation first, fold case, or place Ä, å, ö, ı elsewhere).
const std::vector<std::string> kByteOrder = {
    "10.rm",  "9.rm",        "A/x.rm",      "B.rm",          "I.rm",        "_x.rm",       "a b.rm",
    "a-b.rm", "a.rm",        "a/y.rm",      "ab.rm",         "b.RM",        "e.ra",        "i.rm",
    "z.rm",   "\xC3\x84.rm", "\xC3\xA5.rm", "\xC3\xA9.rmvb", "\xC3\xB6.rm", "\xC4\xB1.rm",
};

// Locales compiled for the test (the system may have none but C), so their collation is real.
const char* const kLocales[] = {"en_US", "sv_SE"};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class InputOrder : public ::testing::Test {
protected:
    void SetUp() override {
        // Made in reverse, so the directory's own order cannot pass for the sorted one.
        for (auto it = kByteOrder.rbegin(); it != kByteOrder.rend(); ++it) {
            const fs::path path = fs::path(folder_) / *it;
            fs::create_directories(path.parent_path());
            std::ofstream(path).put('x');
        }
        std::ofstream(fs::path(folder_) / "notes.txt").put('x');
    }

    // The files of the folder in the order the program lists them, under `env` alone.
    std::vector<std::string> Listed(const std::string& env) const {
        std::string out;
        test::RunCommand("env -i PATH=\"$PATH\" LOCPATH=" + Quote(locales_) + " " + env + " " +
                             Quote(VELLASTO_CLI_PATH) + " --show-options -f WAV " + Quote(folder_) +
                             " 2>/dev/null",
                         &out);
        std::vector<std::string> files;
        const std::string prefix = "File=" + folder_ + "/";
        for (const std::string& line : Lines(out))
            if (line.rfind(prefix, 0) == 0) files.push_back(line.substr(prefix.size()));
        return files;
    }

    // `sort` of the names under `env`: shows whether that locale's collation is in force.
    std::vector<std::string> Sorted(const std::string& env) const {
        std::string names;
        for (const std::string& name : kByteOrder) names += name + "\n";
        const std::string file = locales_ + "/names.txt";
        std::ofstream(file) << names;
        std::string out;
        test::RunCommand("env -i LOCPATH=" + Quote(locales_) + " " + env + " sort " + Quote(file),
                         &out);
        return Lines(out);
    }

    std::string folder_ = test::TempDir("input-order");
    std::string locales_ = test::TempDir("input-order-locales");
};

TEST_F(InputOrder, FolderExpansionIgnoresTheLocale) {
    std::vector<std::string> environments = {"", "LC_ALL=C", "LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
    std::vector<std::string> made;
    for (const char* locale : kLocales) {
        const std::string name = std::string(locale) + ".UTF-8";
        test::RunCommand("localedef -c -i " + std::string(locale) + " -f UTF-8 " +
                         Quote(locales_ + "/" + name) + " >/dev/null 2>&1");
        // Only a locale whose collation really differs from the bytes' order tests anything.
        if (Sorted("LC_ALL=" + name) == kByteOrder) continue;
        made.push_back(name);
        environments.push_back("LC_ALL=" + name);
        environments.push_back("LANG=" + name);
        environments.push_back("LANG=C LC_COLLATE=" + name + " LC_CTYPE=" + name);
    }
    for (const std::string& env : environments) {
        EXPECT_EQ(Listed(env), kByteOrder) << (env.empty() ? "no locale variables" : env);
    }
    if (made.empty()) GTEST_SKIP() << "only the C locales checked: localedef made no other";
}

}  // namespace
}  // namespace vellasto

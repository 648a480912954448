// vellasto-cli on inputs and output folders that cannot give a result: the row fails with
// the cause the user can act on, and nothing half-written is left under the output's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::CliRun;
using test::Quote;
using test::RunCliIn;

// Value of `key` in the first JSON line of `out` ("" when absent); enough for our own lines.
std::string JsonField(const std::string& out, const std::string& key) {
    const std::string marker = "\"" + key + "\": \"";
    const size_t start = out.find(marker);
    if (start == std::string::npos) return "";
    std::string value;
    for (size_t i = start + marker.size(); i < out.size() && out[i] != '"'; ++i) {
        if (out[i] == '\\' && i + 1 < out.size()) ++i;
        value += out[i];
    }
    return value;
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Whether a private mount namespace (root inside it) may mount a tmpfs, which lets a test
// make tiny or read-only file systems without privileges.
bool PrivateMountsWork() {
    const std::string point = test::TempDir("mount-check");
    return test::RunCommand("unshare -rm sh -c " +
                            Quote("mount -t tmpfs -o size=4k none " + Quote(point)) +
                            " 2>/dev/null") == 0;
}

class CliOutputFailure : public ::testing::Test {
protected:
    std::string out_ = test::TempDir("cli-fail");
    std::string video_ = test::SmallRmVideo();
};

// A RealMedia file whose header promises streams but which holds no packet.
TEST_F(CliOutputFailure, HeadersWithoutPacketsFailAndLeaveNoOutput) {
    const std::string input = test::HeadersOnlyRm();
    for (const char* format : {"MP4 - MPEG4", "3GP - Mobile", "MP3", "WAV", "AVI - XviD"}) {
        const std::string folder = test::TempDir("cli-headers");
        const CliRun run = RunCliIn(
            "", "--json -f " + Quote(format) + " -o " + Quote(folder) + " " + Quote(input));
        EXPECT_EQ(run.Status, 1) << format << "\n" << run.Out;
        EXPECT_EQ(JsonField(run.Out, "result"), "Fail") << format << "\n" << run.Out;
        EXPECT_EQ(JsonField(run.Out, "reason"), "No media data could be read from the input")
            << format;
        EXPECT_EQ(Listing(folder), std::vector<std::string>{}) << format;
    }
}

// The file system refuses the data after the header was written: the row fails with the
// system's reason and the partial file is removed.
TEST_F(CliOutputFailure, AWriteRefusedAfterTheHeaderFailsAndRemovesThePartialFile) {
    // A file size limit of 8 KiB (16 blocks of 512 bytes): the header fits, the media not.
    const CliRun run = RunCliIn("ulimit -f 16; trap '' XFSZ; exec",
                                "--json -f 'MP4 - MPEG4' -o " + Quote(out_) + " " + Quote(video_));
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_EQ(JsonField(run.Out, "result"), "Fail") << run.Out;
    EXPECT_NE(JsonField(run.Out, "reason").find("File too large"), std::string::npos) << run.Out;
    EXPECT_EQ(Listing(out_), std::vector<std::string>{});
}

// Full and read-only file systems, mounted in a private namespace; the listing of the
// output folder is taken inside it, after the program has ended.
TEST_F(CliOutputFailure, FullAndReadOnlyFileSystemsGiveTheSystemsReason) {
    if (!PrivateMountsWork()) GTEST_SKIP() << "private mount namespaces are not available";
    struct Case {
        const char* mountOptions;
        const char* reasonEnd;
    };
    const Case cases[] = {
        {"size=16k", "No space left on device"},
        {"ro,size=16k", "Read-only file system"},
    };
    for (const Case& c : cases) {
        const std::string folder = test::TempDir("cli-mount");
        const std::string script =
            "mount -t tmpfs -o " + std::string(c.mountOptions) + " none " + Quote(folder) +
            " || exit 99; " + Quote(VELLASTO_CLI_PATH) + " --json -f 'MP4 - MPEG4' -o " +
            Quote(folder) + " " + Quote(video_) + " 2>/dev/null; status=$?; echo \"left: $(ls -A " +
            Quote(folder) + ")\"; exit $status";
        std::string out;
        const int status = test::RunCommand("unshare -rm sh -c " + Quote(script), &out);
        EXPECT_EQ(status, 1) << c.mountOptions << "\n" << out;
        EXPECT_EQ(JsonField(out, "result"), "Fail") << out;
        const std::string reason = JsonField(out, "reason");
        ASSERT_GE(reason.size(), std::string(c.reasonEnd).size()) << reason;
        EXPECT_EQ(reason.substr(reason.size() - std::string(c.reasonEnd).size()), c.reasonEnd)
            << reason;
        EXPECT_NE(out.find("left: \n"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace vellasto

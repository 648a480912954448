// The command line binds no codec library itself: its probe server does, and a library it
// cannot bind, or a worker program that is missing, stops the run at once with the message
// that names it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::Quote;

// The command line copied into a folder of its own, with the worker unless `withWorker` is
// false; returns the copy's path.
std::string CopiedProgram(const std::string& folder, bool withWorker) {
    const fs::path cli(VELLASTO_CLI_PATH);
    fs::copy_file(cli, folder + "/vellasto-cli", fs::copy_options::overwrite_existing);
    if (withWorker)
        fs::copy_file(cli.parent_path() / "vellasto-worker", folder + "/vellasto-worker",
                      fs::copy_options::overwrite_existing);
    return folder + "/vellasto-cli";
}

TEST(CliMissingLibraries, ALibraryCutShortOrAMissingWorkerStopsTheRunWithItsName) {
    const char* system = "/usr/lib/x86_64-linux-gnu/libavcodec.so.59";
    if (!fs::exists(system)) GTEST_SKIP() << "libavcodec.so.59 is not installed";
    const struct {
        const char* name;
        bool withWorker;
        const char* named;  // in the message's second line
    } cases[] = {
        {"library cut short", true, "libavcodec.so.59"},
        {"worker missing", false, "vellasto-worker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = test::TempDir("missing-libraries");
        const std::string program = CopiedProgram(folder, c.withWorker);
        fs::create_directories(folder + "/Common");
        fs::copy_file(system, folder + "/Common/libavcodec.so.59");
        fs::resize_file(folder + "/Common/libavcodec.so.59", 1 << 20);
        std::string out;
        const int status = test::RunCommand(Quote(program) + " -f MP3 -o " + Quote(folder) + " " +
                                                Quote(test::SmallRaAudio()) + " 2>&1",
                                            &out);
        EXPECT_EQ(status, 1) << out;
        EXPECT_EQ(out.rfind("Some files are missing. Please re-install this software\n", 0), 0u)
            << out;
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
        EXPECT_FALSE(
            fs::exists(folder + "/" + fs::path(test::SmallRaAudio()).stem().string() + ".mp3"));
    }
}

}  // namespace
}  // namespace vellasto

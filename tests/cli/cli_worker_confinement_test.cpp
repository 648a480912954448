// The worker that converts a file is confined while it runs: an input that took over the
// decoder could neither write beside the output nor read outside the input and the libraries.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::Quote;

TEST(CliWorkerConfinement, AConversionCanWriteOnlyItsOutput) {
    const std::string in = test::TempDir("confined-in");
    const std::string out = test::TempDir("confined-out");
    fs::copy_file(test::SmallRmVideo(), in + "/b.rm", fs::copy_options::overwrite_existing);
    // The "escape" fault makes the worker try, at its first progress report, what a hostile
    // input would, and say in its log what it was allowed.
    const test::CliRun run =
        test::RunCliIn("VELLASTO_WORKER_FAULT=escape:/b.rm",
                       "--log=" + Quote(in + "/log") + " -f 'MP4 - H.264' -o " + Quote(out) + " " +
                           Quote(in + "/b.rm"));
    ASSERT_EQ(run.Status, 0) << run.Out;
    const std::string log = test::ReadFile(in + "/log");
    if (log.find("The converter runs unconfined") != std::string::npos)
        GTEST_SKIP() << "this system cannot confine the worker:\n" << log;
    EXPECT_NE(log.find("escape test: writing beside the output refused, reading /etc/passwd "
                       "refused"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(out + "/escaped-by-worker"));
    // The output itself is written whole, MP4's index moved to the front included.
    EXPECT_EQ(test::Probe(out + "/b.mp4", "stream=codec_name"),
              (std::vector<std::string>{"h264", "aac"}));
}

}  // namespace
}  // namespace vellasto

// A file whose conversion crashes, hangs or allocates without end fails its own row; the
// rows before and after it convert and the program goes on to its summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "app/core/json_value.h"
#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::Quote;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct FaultCase {
    const char* Name;
    std::string Environment;  // shell assignments put before the program
    const char* Arguments;
    const char* Reason;  // of the middle row
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.Name;
}

class CliWorkerFailure : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CliWorkerFailure, OnlyTheFaultyRowFailsAndTheBatchGoesOn) {
    const FaultCase& fault = GetParam();
    if (kSanitized && std::string(fault.Name) == "RunawayAllocation")
        GTEST_SKIP() << "the sanitizers' shadow memory leaves no address-space cap";
    const std::string in = test::TempDir("worker-in");
    const std::string out = test::TempDir("worker-out");
    for (const char* name : {"a.rm", "b.rm", "c.rm"})
        fs::copy_file(test::SmallRmVideo(), in + "/" + name, fs::copy_options::overwrite_existing);
    const test::CliRun run =
        test::RunCliIn(fault.Environment, std::string(fault.Arguments) + " --json -o " +
                                              Quote(out) + " " + Quote(in + "/a.rm") + " " +
                                              Quote(in + "/b.rm") + " " + Quote(in + "/c.rm"));
    EXPECT_EQ(run.Status, 1) << run.Out;

    // Lines come in the order files end: keyed by file.
    std::map<std::string, std::pair<std::string, std::string>> rows;  // result, reason
    std::istringstream lines(run.Out);
    for (std::string line; std::getline(lines, line);) {
        const auto object = ParseJson(line);
        ASSERT_TRUE(object) << line;
        const JsonValue* reason = object->Find("reason");
        rows[fs::path(object->Find("file")->Text()).filename()] = {object->Find("result")->Text(),
                                                                   reason ? reason->Text() : ""};
    }
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"a.rm", {"Done", ""}}, {"b.rm", {"Fail", fault.Reason}}, {"c.rm", {"Done", ""}}};
    EXPECT_EQ(rows, expected) << run.Out;
    EXPECT_TRUE(fs::exists(out + "/a.3gp"));
    EXPECT_FALSE(fs::exists(out + "/b.3gp")) << "the failed row's partial output stays";
    EXPECT_TRUE(fs::exists(out + "/c.3gp"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CliWorkerFailure,
    ::testing::Values(
        FaultCase{"Crash", "VELLASTO_WORKER_FAULT=crash:/b.rm", "",
                  "The converter stopped unexpectedly (segmentation fault) while reading this "
                  "file"},
        FaultCase{"CrashWithTwoJobs", "VELLASTO_WORKER_FAULT=crash:/b.rm", "-j 2",
                  "The converter stopped unexpectedly (segmentation fault) while reading this "
                  "file"},
        FaultCase{"Hang", "VELLASTO_WORKER_FAULT=hang:/b.rm", "--stall-timeout 2",
                  "The converter stopped responding for 2 seconds while reading this file and "
                  "was ended"},
        FaultCase{"RunawayAllocation", "VELLASTO_WORKER_FAULT=alloc:/b.rm", "",
                  "The converter ran out of memory (4096 MB) while reading this file"},
        // A fault inside a library function, not a hook of ours: the preloaded write()
        // crashes whichever process writes b's output.
        FaultCase{"CrashInsideALibraryCall",
                  "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + Quote(CRASH_ON_WRITE_PATH) +
                      " VELLASTO_CRASH_ON_WRITE=/b.rm",
                  "",
                  "The converter stopped unexpectedly (segmentation fault) while reading "
                  "this file"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

// The same faults while a file's headers are read for the list: that row alone shows
// "Error" with the reason.
TEST(CliWorkerProbeFailure, OnlyTheFaultyRowIsAnError) {
    const std::string in = test::TempDir("probe-fault-in");
    for (const char* name : {"a.rm", "b.rm", "c.rm"})
        fs::copy_file(test::SmallRmVideo(), in + "/" + name, fs::copy_options::overwrite_existing);
    const struct {
        const char* Fault;
        const char* Reason;
    } cases[] = {
        {"probe-crash",
         "The converter stopped unexpectedly (segmentation fault) while reading "
         "this file"},
        {"probe-hang",
         "The converter stopped responding for 2 seconds while reading this file "
         "and was ended"},
        {"probe-alloc", "The converter ran out of memory (4096 MB) while reading this file"},
    };
    for (const auto& c : cases) {
        if (kSanitized && std::string(c.Fault) == "probe-alloc") continue;
        const test::CliRun run =
            test::RunCliIn("VELLASTO_WORKER_FAULT=" + std::string(c.Fault) + ":/b.rm",
                           "--stall-timeout 2 --show-options " + Quote(in + "/a.rm") + " " +
                               Quote(in + "/b.rm") + " " + Quote(in + "/c.rm"));
        EXPECT_EQ(run.Status, 0) << run.Out;
        std::vector<std::string> errors;
        std::istringstream lines(run.Out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("File=", 0) == 0) errors.emplace_back();
            if (line.rfind("Error=", 0) == 0 && !errors.empty()) errors.back() = line.substr(6);
        }
        EXPECT_EQ(errors, (std::vector<std::string>{"", c.Reason, ""})) << c.Fault;
    }
}

// --skip-existing reads an output without a completion record through the worker too: an old
// output whose reading crashes the reader is not complete, is left alone and the file is
// converted again; the command line itself goes on.
TEST(CliWorkerProbeFailure, SkipExistingReadsAnOldOutputInAWorker) {
    const struct {
        const char* Environment;
        const char* Result;
        const char* Output;
    } cases[] = {
        {"", "Skip", "a.wav"},  // the old output is complete and read
        {"VELLASTO_WORKER_FAULT=probe-crash:/a.wav", "Done", "a-1.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Environment);
        const std::string in = test::TempDir("skip-probe-in");
        const std::string out = test::TempDir("skip-probe-out");
        const std::string input = in + "/a.rm";
        fs::copy_file(test::SmallRmVideo(), input, fs::copy_options::overwrite_existing);
        // Made by another program: no completion record, so it is judged by reading it.
        ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -i " +
                                   Quote(input) + " " + Quote(out + "/a.wav")),
                  0);
        const test::CliRun run = test::RunCliIn(
            c.Environment, "--skip-existing --json -f WAV -o " + Quote(out) + " " + Quote(input));
        EXPECT_EQ(run.Status, 0) << run.Out;
        const auto object = ParseJson(run.Out.substr(0, run.Out.find('\n')));
        ASSERT_TRUE(object) << run.Out;
        EXPECT_EQ(object->Find("result")->Text(), c.Result) << run.Out;
        EXPECT_EQ(object->Find("output")->Text(), out + "/" + c.Output) << run.Out;
        EXPECT_TRUE(fs::exists(out + "/a.wav"));
    }
}

}  // namespace
}  // namespace vellasto

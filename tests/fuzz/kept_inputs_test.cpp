// Replays every input the fuzzer once crashed or hung on through the probe and through a
// conversion with each output profile. Each run happens in a child process with a deadline,
// so a crash or a hang fails the one case that shows it.
//
// tests/fuzz/inputs/ holds inputs whose fault is mended: they must pass in every build.
// tests/fuzz/open/ holds inputs whose fault is reported but not mended yet; their test is
// disabled (run it with --gtest_also_run_disabled_tests) until the fix moves them to inputs/.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz_input_runs.h"

namespace fs = std::filesystem;

namespace vellasto::fuzz {
namespace {

// A sound run of a kept input takes a few seconds; this leaves room for the sanitizers and a
// busy machine, and ends a run that does not end sooner than its own limits would.
constexpr auto kDeadline = std::chrono::seconds(120);

std::vector<fs::path> KeptInputs(const fs::path& folder) {
    std::vector<fs::path> inputs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "" when `run` returned in time in a child process; else what went wrong.
std::string RunInChild(const std::function<void()>& run) {
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        std::string error;
        if (!PrepareLibraries(error)) _exit(3);
        run();
        _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    std::string outcome;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            outcome = "did not end within " + std::to_string(kDeadline.count()) + " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / ("vellasto-fuzz-" + std::to_string(child)), ignored);
    if (!outcome.empty()) return outcome;
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 3) return "could not bind the FFmpeg libraries";
    if (WEXITSTATUS(status) != 0) return "exited with " + std::to_string(WEXITSTATUS(status));
    return "";
}

// Every kept input in `folder` probes and converts to the end, in each profile.
void ExpectEveryRunEnds(const fs::path& folder) {
    const std::vector<fs::path> inputs = KeptInputs(folder);
    if (inputs.empty()) GTEST_SKIP() << "no kept inputs in " << folder;
    struct Run {
        const char* name;
        std::function<void(const std::vector<uint8_t>&)> run;
    };
    const Run runs[] = {
        {"probe", [](const auto& d) { ProbeInput(d.data(), d.size()); }},
        {"mp4", [](const auto& d) { ConvertInput(d.data(), d.size(), ConvertProfile::Mp4); }},
        {"3gp", [](const auto& d) { ConvertInput(d.data(), d.size(), ConvertProfile::ThreeGp); }},
        {"mp3", [](const auto& d) { ConvertInput(d.data(), d.size(), ConvertProfile::Mp3); }},
    };
    for (const fs::path& input : inputs) {
        const std::vector<uint8_t> data = ReadAll(input);
        for (const Run& r : runs) {
            SCOPED_TRACE(input.filename().string() + " / " + r.name);
            EXPECT_EQ(RunInChild([&] { r.run(data); }), "");
        }
    }
}

TEST(KeptFuzzInputs, ProbeAndConversionsEnd) {
    ExpectEveryRunEnds(fs::path(VELLASTO_KEPT_FUZZ_DIR) / "inputs");
}

TEST(KeptFuzzInputs, DISABLED_OpenFaultsEnd) {
    ExpectEveryRunEnds(fs::path(VELLASTO_KEPT_FUZZ_DIR) / "open");
}

}  // namespace
}  // namespace vellasto::fuzz

// How a worker that is let go ends: killed at once, unless the benchmark asks to await it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/worker_process.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

// A stand-in worker that, once its request stream closes, takes a moment and then leaves a
// mark: only a worker that is not killed gets that far.
std::string WriteWorker(const fs::path& folder, const fs::path& mark) {
    const fs::path script = folder / "worker.sh";
    std::ofstream(script) << "#!/bin/sh\ncat >/dev/null\nsleep 0.3\necho ended > '" << mark.string()
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// Starts the stand-in and lets it go, in a child process of its own (the setting is read once
// per process); true when the mark was left.
bool MarkLeft(const char* awaitSetting) {
    const fs::path folder =
        fs::path(testing::TempDir()) /
        ("worker-end-" + std::to_string(getpid()) + "-" + (awaitSetting ? awaitSetting : "unset"));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path mark = folder / "mark";
    const std::string program = WriteWorker(folder, mark);
    const pid_t child = fork();
    if (child == 0) {
        if (awaitSetting)
            setenv("VELLASTO_BENCHMARK_AWAIT_WORKERS", awaitSetting, 1);
        else
            unsetenv("VELLASTO_BENCHMARK_AWAIT_WORKERS");
        bool started;
        {
            std::string error;
            auto worker = WorkerProcess::Start(program, 0, &error);
            started = worker != nullptr;
        }  // the worker is let go here, as after a finished run
        _exit(started ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A killed stand-in leaves no mark later either.
    usleep(600000);
    const bool left = fs::exists(mark);
    fs::remove_all(folder);
    return left;
}

TEST(WorkerProcessEnd, KilledUnlessTheBenchmarkAwaitsIt) {
    const struct {
        const char* Setting;
        bool Awaited;
    } cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting ? c.Setting : "unset");
        EXPECT_EQ(MarkLeft(c.Setting), c.Awaited);
    }
}

}  // namespace
}  // namespace vellasto

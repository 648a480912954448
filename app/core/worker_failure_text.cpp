/*
 * Words the error texts for a worker that died, stalled or never started; only a death needs
 * decoding, its wait status being sorted into signal, out-of-memory exit or anything else.
 */
#include "app/core/worker_failure_text.h"

#include <sys/wait.h>

#include <csignal>

#include "worker/worker_exit.h"

namespace vellasto {

const std::pair<int, std::string_view> kWorkerSignalNames[7] = {
    {SIGSEGV, "segmentation fault"}, {SIGBUS, "bus error"}, {SIGFPE, "arithmetic error"},
    {SIGILL, "illegal instruction"}, {SIGABRT, "aborted"},  {SIGKILL, "killed"},
    {SIGTERM, "terminated"},
};

namespace {

constexpr std::string_view kWhere = " while reading this file";

std::string SignalName(int signal) {
    for (const auto& [number, name] : kWorkerSignalNames) {
        if (number == signal) return std::string(name);
    }
    // Signals outside the table keep their number, so SIGPIPE reads "signal 13".
    return "signal " + std::to_string(signal);
}

}  // namespace

std::string WorkerEndedText(int waitStatus, int64_t memoryLimit) {
    std::string cause;
    if (WIFSIGNALED(waitStatus)) {
        cause = SignalName(WTERMSIG(waitStatus));
    } else if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == worker::kExitOutOfMemory) {
        std::string limit;
        // The shift turns bytes into whole MB, rounding down: 4 << 30 gives 4096. Without a cap no
        // figure is shown.
        if (memoryLimit > 0) limit = " (" + std::to_string(memoryLimit >> 20) + " MB)";
        return "The converter ran out of memory" + limit + std::string(kWhere);
    } else {
        // A normal exit shows its code; a status that is neither exit nor signal is shown raw.
        cause = "exit status " +
                std::to_string(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : waitStatus);
    }
    return "The converter stopped unexpectedly (" + cause + ")" + std::string(kWhere);
}

std::string WorkerStalledText(int seconds) {
    return "The converter stopped responding for " + std::to_string(seconds) + " seconds" +
           std::string(kWhere) + " and was ended";
}

std::string WorkerNotStartedText(const std::string& reason) {
    return "The converter could not be started (" + reason + ")";
}

}  // namespace vellasto

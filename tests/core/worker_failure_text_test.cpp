// What a row says when its worker ended without a result.
#include "app/core/worker_failure_text.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include "worker/worker_exit.h"

namespace vellasto {
namespace {

// Wait statuses as the system makes them.
int Signalled(int signal) {
    // The low seven bits of a wait status hold the ending signal. The core dump flag, 0x80, stays
    // clear.
    return signal & 0x7f;
}
int Exited(int code) {
    // The exit code sits in the second byte, and zero low bits mean a normal exit: code 1 gives
    // 256.
    return (code & 0xff) << 8;
}

TEST(WorkerFailureText, EverySignalOfTheListIsNamed) {
    for (const auto& [signal, name] : kWorkerSignalNames) {
        // Makes sure the hand-made status really reads as a signal before its text is judged.
        ASSERT_TRUE(WIFSIGNALED(Signalled(signal)));
        EXPECT_EQ(WorkerEndedText(Signalled(signal), 0), "The converter stopped unexpectedly (" +
                                                             std::string(name) +
                                                             ") while reading this file");
    }
}

TEST(WorkerFailureText, OtherEnds) {
    // In bytes, shown as 4096 MB. The 64-bit type is needed because 4 << 30 does not fit in an
    // int.
    const int64_t limit = int64_t{4} << 30;
    const struct {
        int Status;
        const char* Text;
    } cases[] = {
        {Signalled(SIGSEGV),
         "The converter stopped unexpectedly (segmentation fault) while reading this file"},
        {Signalled(SIGUSR1),
         "The converter stopped unexpectedly (signal 10) while reading this file"},
        {Exited(1), "The converter stopped unexpectedly (exit status 1) while reading this file"},
        {Exited(0), "The converter stopped unexpectedly (exit status 0) while reading this file"},
        {Exited(worker::kExitOutOfMemory),
         "The converter ran out of memory (4096 MB) while reading this file"},
    };
    // Every case gets the limit, but only the out-of-memory text mentions it.
    for (const auto& c : cases) EXPECT_EQ(WorkerEndedText(c.Status, limit), c.Text);
    // A limit of 0 leaves the figure out.
    EXPECT_EQ(WorkerEndedText(Exited(worker::kExitOutOfMemory), 0),
              "The converter ran out of memory while reading this file");
    EXPECT_EQ(WorkerStalledText(60),
              "The converter stopped responding for 60 seconds while reading this file and was "
              "ended");
}

}  // namespace
}  // namespace vellasto

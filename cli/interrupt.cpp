#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace vellasto::cli {

namespace {

std::atomic<int> gInterrupts{0};

extern "C" void OnInterrupt(int) {
    if (gInterrupts.fetch_add(1) >= 1) _exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() {
    return gInterrupts.load() > 0;
}

}  // namespace vellasto::cli

/*
 * Notes the time of the first SIGINT or SIGTERM in an atomic, which Interrupted reads from normal
 * code, so no stopping work is done inside the handler. DecideInterrupt holds the rules and
 * OnInterrupt carries out its answer.
 */
#include "cli/interrupt.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace vellasto::cli {

namespace {

// Milliseconds of the first request, -1 before it.
std::atomic<long> gFirstRequestMs{-1};

long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

extern "C" void OnInterrupt(int signal) {
    const long now = MonotonicMs();
    switch (DecideInterrupt(signal == SIGTERM, gFirstRequestMs.load(), now)) {
        case InterruptAction::Stop: {
            long expected = -1;
            // Replaces only -1, so the first request's time is never overwritten.
            gFirstRequestMs.compare_exchange_strong(expected, now);
            break;
        }
        case InterruptAction::SameRequest:
            break;
        case InterruptAction::EndAtOnce:
            // _exit skips exit handlers and stdio flushing, which must not run in a signal
            // handler.
            _exit(kExitInterrupted);
    }
}

}  // namespace

// With a first request at 5000, a Ctrl-C at 5999 is the same request and one at 6000 ends the
// program.
InterruptAction DecideInterrupt(bool isTerminate, long firstMs, long nowMs) {
    if (firstMs < 0) return InterruptAction::Stop;
    if (isTerminate || nowMs - firstMs < kRepeatWindowMs) return InterruptAction::SameRequest;
    return InterruptAction::EndAtOnce;
}

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second delivery waits until the first has noted its time.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() {
    return gFirstRequestMs.load() >= 0;
}

}  // namespace vellasto::cli

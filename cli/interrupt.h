// Ctrl-C and SIGTERM for a running batch. The first one is noted for the main loop, which
// stops the conversions as the window's Stop does (running files are completed). A repeat
// within kRepeatWindowMs of it is the same request: tools such as `timeout` deliver one
// signal both to the process and to its group. A later Ctrl-C ends the program at once;
// SIGTERM never does, it only asks for the stop.
#pragma once

namespace vellasto::cli {

inline constexpr int kExitInterrupted = 130;
inline constexpr long kRepeatWindowMs = 1000;

void InstallInterruptHandler();
bool Interrupted();

// What the handler does with a signal, from the time of the first request (ms, -1 for none)
// and now; split out so that it can be tested without raising signals.
enum class InterruptAction { Stop, SameRequest, EndAtOnce };
InterruptAction DecideInterrupt(bool isTerminate, long firstMs, long nowMs);

}  // namespace vellasto::cli

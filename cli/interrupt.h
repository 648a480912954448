// Ctrl-C for a running batch: the first one is noted for the main loop, which stops the
// conversions as the window's Stop does; a second one ends the program at once.
#pragma once

namespace vellasto::cli {

inline constexpr int kExitInterrupted = 130;

void InstallInterruptHandler();
bool Interrupted();

}  // namespace vellasto::cli

// The reasons a row fails with when its worker process ended without a result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vellasto {

// Signals a library fault ends a process with, and how a person calls them.
extern const std::pair<int, std::string_view> kWorkerSignalNames[7];

// For the wait status of a worker that ended without reporting its end.
std::string WorkerEndedText(int waitStatus, int64_t memoryLimit);
// For a worker that sent nothing for `seconds` while converting and was ended.
std::string WorkerStalledText(int seconds);
// For a worker that could not be started (`reason` from the system).
std::string WorkerNotStartedText(const std::string& reason);

}  // namespace vellasto

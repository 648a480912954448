// Exit statuses of vellasto-worker that tell the engine why it ended without a result.
#pragma once

namespace vellasto::worker {

// An allocation failed (the memory limit was reached).
constexpr int kExitOutOfMemory = 86;
// The request stream was corrupt.
constexpr int kExitBadRequest = 87;

}  // namespace vellasto::worker

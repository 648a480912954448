// One fuzz input through vellasto-worker, as the command line runs a file: probed by the probe
// server, then converted by a worker of its own. Whatever the libraries make of the input, the
// front end must see a row that ends, with a reason when it fails; a worker that crashes or
// hangs is such a row. The run aborts the process, saying why, when that does not hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellasto::fuzz {

// Runs the bytes as a file in $TMPDIR. The workers are vellasto-worker beside this program.
void RunInWorker(const uint8_t* data, size_t size);

}  // namespace vellasto::fuzz

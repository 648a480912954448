// libFuzzer target: a file probed and converted by vellasto-worker processes, as the command
// line and the window run it. A fault in the libraries fails the file's row; this target
// fails only when the front end loses a row or its reason.
#include <stdlib.h>

#include "fuzz/worker_input_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // This program's sanitizer has read its options; the workers keep their own defaults (they
    // die of their own signals, and have no leak check under their system-call filter).
    unsetenv("ASAN_OPTIONS");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vellasto::fuzz::RunInWorker(data, size);
    return 0;
}

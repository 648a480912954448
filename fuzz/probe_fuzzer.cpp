// libFuzzer target: a file as the file list probes it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input_runs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    if (!vellasto::fuzz::PrepareLibraries(error)) {
        std::fprintf(stderr, "probe_fuzzer: %s\n", error.c_str());
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vellasto::fuzz::ProbeInput(data, size);
    return 0;
}

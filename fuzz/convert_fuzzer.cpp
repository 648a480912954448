// libFuzzer target: a file converted as a batch row is. The output
// settings come from $VELLASTO_FUZZ_PROFILE ("mp4", the default, "3gp" or "mp3").
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input_runs.h"

namespace {
vellasto::fuzz::ConvertProfile gProfile = vellasto::fuzz::ConvertProfile::Mp4;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    if (!vellasto::fuzz::PrepareLibraries(error)) {
        std::fprintf(stderr, "convert_fuzzer: %s\n", error.c_str());
        std::exit(1);
    }
    const char* name = std::getenv("VELLASTO_FUZZ_PROFILE");
    if (name && *name && !vellasto::fuzz::ParseConvertProfile(name, gProfile)) {
        std::fprintf(stderr, "convert_fuzzer: unknown VELLASTO_FUZZ_PROFILE '%s' (mp4, 3gp, mp3)\n",
                     name);
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vellasto::fuzz::ConvertInput(data, size, gProfile);
    return 0;
}

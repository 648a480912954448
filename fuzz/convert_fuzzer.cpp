// libFuzzer target: a file converted as a batch row is. The output
// settings come from $VELLASTO_FUZZ_PROFILE ("mp4", the default, "3gp" or "mp3").
//
// For speed, a conversion makes a tiny picture and 8 kHz mono sound, and most stop after the first
// seconds of output. One input in eight (chosen by its bytes, so a saved input replays the same
// way) is converted whole, so a run that writes without end (timestamps that jump and make frames
// repeat for ever) is still found.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input_runs.h"

namespace {

vellasto::fuzz::ConvertProfile gProfile = vellasto::fuzz::ConvertProfile::Mp4;

constexpr int kOpeningSeconds = 2;
constexpr size_t kWholeOneIn = 8;

vellasto::fuzz::ConvertLimits LimitsFor(const uint8_t* data, size_t size) {
    const size_t hash = std::hash<std::string_view>{}({reinterpret_cast<const char*>(data), size});
    vellasto::fuzz::ConvertLimits limits;
    limits.Small = true;
    limits.Seconds = hash % kWholeOneIn == 0 ? 0 : kOpeningSeconds;
    return limits;
}

}  // namespace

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
    vellasto::fuzz::ConvertInput(data, size, gProfile, LimitsFor(data, size));
    return 0;
}

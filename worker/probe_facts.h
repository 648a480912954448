// What the file list needs to know of a file, as a probe in a worker reports it.
#pragma once

#include <cstdint>
#include <string>

#include "worker/wire.h"

namespace vellasto::worker {

struct ProbeFacts {
    bool Loaded = false;
    std::string Error;  // why the file could not be read, when not Loaded
    int32_t Streams = 0;
    int32_t VideoStreams = 0;
    int32_t Width = -1;
    int32_t Height = -1;
    int32_t FrameRateNum = -1;
    int32_t FrameRateDen = -1;
    float DisplayAspect = -1.0f;
    int64_t Duration = -1;  // microseconds
};

void PutProbeFacts(WireWriter& writer, const ProbeFacts& facts);
ProbeFacts GetProbeFacts(WireReader& reader);

}  // namespace vellasto::worker

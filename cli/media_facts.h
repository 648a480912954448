// What the command line reports about an input or an output file. The file is read by the
// worker's probe server, as the file list's files are: inputs come from anywhere, and an
// existing output --skip-existing judges may be anything under that name.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/worker_probe.h"

namespace vellasto::cli {

struct MediaFacts {
    bool Readable = false;    // the probe opened it and found at least one stream
    int64_t Size = -1;        // bytes; -1 when there is no such file
    double Duration = -1.0;   // seconds; negative when unknown
    double FrameRate = -1.0;  // of the first video stream; negative without video
};

// Reads the facts of `path` with `prober`. A file the worker cannot read, or whose reading
// crashes or hangs it, is not Readable.
MediaFacts ReadMediaFacts(WorkerProber& prober, const std::string& path);

// An output counts as a complete conversion of its input when it is readable and, where
// both lengths are known, no shorter than the input by more than max(0.5 s, 3 %): a stopped
// conversion leaves a shorter file, a killed one an unreadable one.
bool IsCompleteOutput(const MediaFacts& output, const MediaFacts& input);

}  // namespace vellasto::cli

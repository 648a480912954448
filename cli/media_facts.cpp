/*
 * Collects the size, length and frame rate of a media file, and compares two such sets to tell a
 * finished output from a cut one. When the file is not a regular one or the probe does not load
 * it, the figures not yet read stay at their unknown values.
 */
#include "cli/media_facts.h"

#include <sys/stat.h>

#include <algorithm>

namespace vellasto::cli {

MediaFacts ReadMediaFacts(WorkerProber& prober, const std::string& path) {
    MediaFacts facts;
    // Only a regular file is handed to the worker: a FIFO would wait for a writer.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return facts;
    facts.Size = static_cast<int64_t>(info.st_size);
    const auto probed = prober.Probe(path);
    if (!probed.Loaded) return facts;
    facts.Readable = probed.Streams > 0;
    if (probed.Duration > 0) facts.Duration = static_cast<double>(probed.Duration) / 1e6;
    if (probed.VideoStreams > 0 && probed.FrameRateNum > 0 && probed.FrameRateDen > 0)
        facts.FrameRate = static_cast<double>(probed.FrameRateNum) / probed.FrameRateDen;
    return facts;
}

bool IsCompleteOutput(const MediaFacts& output, const MediaFacts& input) {
    if (!output.Readable) return false;
    if (input.Duration <= 0) return true;
    if (output.Duration < 0) return false;
    // Half a second applies up to about 16.7 s; a 100 s input allows 3 s, so 96 s fails.
    const double allowance = std::max(0.5, input.Duration * 0.03);
    return output.Duration >= input.Duration - allowance;
}

}  // namespace vellasto::cli

#include "cli/media_facts.h"

#include <sys/stat.h>

#include <algorithm>

namespace vellasto::cli {

MediaFacts ReadMediaFacts(TAVProbe& probe, const std::string& path) {
    MediaFacts facts;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return facts;
    facts.Size = static_cast<int64_t>(info.st_size);
    try {
        if (!probe.LoadFile(path)) return facts;
    } catch (const std::exception&) {
        return facts;
    }
    facts.Readable = probe.StreamCount() > 0;
    const TAVFileInfo file = probe.GetFileInfo();
    if (file.Duration > 0) facts.Duration = static_cast<double>(file.Duration) / 1e6;
    if (probe.VideoStreamCount() > 0) {
        const TAVVideoStreamInfo video = probe.GetVideoStreamInfo();
        if (video.FrameRateNum > 0 && video.FrameRateDen > 0)
            facts.FrameRate = static_cast<double>(video.FrameRateNum) / video.FrameRateDen;
    }
    probe.CloseFile();
    return facts;
}

bool IsCompleteOutput(const MediaFacts& output, const MediaFacts& input) {
    if (!output.Readable) return false;
    if (input.Duration <= 0) return true;
    if (output.Duration < 0) return false;
    const double allowance = std::max(0.5, input.Duration * 0.03);
    return output.Duration >= input.Duration - allowance;
}

}  // namespace vellasto::cli

// Drives one conversion task on the calling thread for the transcoder tests: options applied
// in the order a task receives them, the run's log collected, the result checked by ffprobe.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_media.h"
#include "transcoder/custom_ffmpeg.h"

namespace vellasto::test {

using OptionList = std::vector<std::pair<std::string, std::string>>;

struct TRunResult {
    bool opened = false;    // input and output opened
    std::string openError;  // FLastError of a failed open
    bool finished = false;  // FFinished after the run
    bool failed = false;    // FExceptionRaised
    std::string error;      // FErrorMessage
    std::vector<std::pair<int, std::string>> log;
    int framesDup = 0, framesDrop = 0;
    int64_t audioSize = 0, videoSize = 0;
};

class TTaskRunner {
public:
    TTaskRunner() : task(std::make_unique<TCustomFFmpeg>()) {
        task->Reset();
        task->FLogProc = [this](TCustomFFmpeg*, int level, const std::string& msg) {
            result.log.emplace_back(level, msg);
        };
    }
    // Input options, input, output options, output, then the whole run inline.
    TRunResult& Run(const std::string& input, const std::string& output,
                    const OptionList& outputOptions, const OptionList& inputOptions = {}) {
        for (const auto& [name, value] : inputOptions) task->ApplyOption(name, value);
        if (!task->OpenInputFile(input)) {
            result.openError = task->FLastError;
            return result;
        }
        for (const auto& [name, value] : outputOptions) task->ApplyOption(name, value);
        if (!task->OpenOutputFile(output)) {
            result.openError = task->FLastError;
            return result;
        }
        result.opened = true;
        task->StartConversion(false, TConvertPriority::normal);
        result.finished = task->FFinished;
        result.failed = task->FExceptionRaised;
        result.error = task->FErrorMessage;
        const TRunCounters& counters = task->LastRunCounters();
        result.framesDup = counters.FramesDup;
        result.framesDrop = counters.FramesDrop;
        result.audioSize = counters.AudioSize;
        result.videoSize = counters.VideoSize;
        return result;
    }
    bool Logged(const std::string& text) const {
        for (const auto& [level, msg] : result.log)
            if (msg.find(text) != std::string::npos) return true;
        return false;
    }
    std::string LogText() const {
        std::string all;
        for (const auto& [level, msg] : result.log)
            all += std::to_string(level) + ": " + msg + "\n";
        return all;
    }

    std::unique_ptr<TCustomFFmpeg> task;
    TRunResult result;
};

// Seconds, or -1 when the container states none.
inline double ProbeDuration(const std::string& path) {
    const auto lines = Probe(path, "format=duration");
    return lines.empty() || lines[0] == "N/A" ? -1 : std::atof(lines[0].c_str());
}

// "type:codec" of every stream, video first ("video:mpeg4", "audio:aac"): some containers
// (FLV) list their streams in the order their first packets arrive.
inline std::vector<std::string> ProbeStreams(const std::string& path) {
    std::vector<std::string> out;
    const auto lines = Probe(path, "stream=codec_type,codec_name");
    for (size_t i = 0; i + 1 < lines.size(); i += 2) out.push_back(lines[i + 1] + ":" + lines[i]);
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return (a.rfind("video", 0) == 0) > (b.rfind("video", 0) == 0);
    });
    return out;
}

}  // namespace vellasto::test

// One line of --dry-run: what a file would become.
#include <string>

#include "cli/option_record_text.h"

namespace vellasto::cli {

// A full line reads "a.rm -> a.mp4: video h264, 320x240, 25 fps, 500 kb/s; audio aac, 44100 Hz,
// stereo, 128 kb/s". Settings that are empty or not positive are mostly left out; an empty frame
// rate is shown as "input's fps".
std::string DryRunLine(const std::string& input, const std::string& output,
                       const TOutputOptions& options) {
    // Whole thousands only: 128500 becomes "128 kb/s".
    const auto kbits = [](int32_t bits) {
        return bits > 0 ? ", " + std::to_string(bits / 1000) + " kb/s" : std::string();
    };
    std::string line = input + " -> " + output + ":";
    if (!options.DisableVideo && !options.VideoCodec.empty()) {
        line += " video " + options.VideoCodec;
        if (!options.FrameSize.empty()) line += ", " + options.FrameSize;
        line += ", " + (options.FrameRate.empty() ? std::string("input's") : options.FrameRate) +
                " fps" + kbits(options.VideoBitrate) + ";";
    }
    // A disabled stream and one without a codec are treated alike.
    if (options.DisableAudio || options.AudioCodec.empty()) return line + " no audio";
    line += " audio " + options.AudioCodec;
    if (options.AudioSampleRate > 0) line += ", " + std::to_string(options.AudioSampleRate) + " Hz";
    if (options.AudioChannels == 1) line += ", mono";
    if (options.AudioChannels == 2) line += ", stereo";
    return line + kbits(options.AudioBitrate);
}

}  // namespace vellasto::cli

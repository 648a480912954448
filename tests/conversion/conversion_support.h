// Helpers for whole-conversion tests: running vellasto-cli, the option record it would use,
// the same settings given to the ffmpeg program, and measurements of finished files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"

namespace vellasto::test {

// The option record vellasto-cli would hand the engine for `input` in `format`
// (the Key=Value lines of --show-options).
std::map<std::string, std::string> OptionRecord(const std::string& format,
                                                const std::string& input);

// The formats of the catalogue, in list order.
std::vector<std::string> CatalogueFormats();

// ffmpeg program arguments for the output side of an option record (codecs, size, rate,
// bitrates, audio rate and channels, container), single-threaded.
std::string FfmpegOutputArgs(const std::map<std::string, std::string>& record);

// Converts `input` with the ffmpeg program and the settings of `record` into `output`;
// true on success.
bool ConvertWithFfmpeg(const std::string& input, const std::map<std::string, std::string>& record,
                       const std::string& output);

// A picture that turns white for 0.1 s at every whole second, with a 1 kHz beep at the same
// moments, kFlashBeepSeconds long, as RealVideo + AC-3 at the given frame rate (`rate` as
// the ffmpeg program takes it, `rateName` for the file name).
constexpr double kFlashBeepSeconds = 10.0;
std::string FlashBeepSource(const std::string& rateName, const std::string& rate);

// One decoded picture: its time and mean luma.
struct PictureSample {
    double Time = 0;
    double Luma = 0;
};

// What the ffmpeg program decodes from a file: every picture of the first video stream
// and the moments the first audio stream leaves silence, on the same timeline (sound
// still running at the end of the stream is not counted).
struct DecodedTimeline {
    std::vector<PictureSample> Pictures;
    std::vector<double> SoundStarts;
};
DecodedTimeline DecodeTimeline(const std::string& path);

// Number of pictures in the first video stream (decoded and counted by ffprobe).
int CountPictures(const std::string& path);

}  // namespace vellasto::test

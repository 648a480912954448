/*
 * Drives vellasto-cli, ffmpeg and ffprobe as commands and turns what they print into values a test
 * can compare. Settings flow one way: the CLI's printed options become a map, and that map becomes
 * ffmpeg arguments for a parallel conversion of the same input. Measurements take the opposite
 * path, from a finished file through a decoding run to picture times, luma, sound starts or a
 * count. The functions keep no results between calls, so they can be used in any order.
 */
#include "tests/conversion/conversion_support.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/test_media.h"

namespace vellasto::test {

namespace {

// Encoder names of the option records that the ffmpeg program knows by another name.
struct EncoderAlias {
    const char* record;
    const char* ffmpeg;
};
// Only names that differ need a row; any other name reaches ffmpeg unchanged.
constexpr EncoderAlias kEncoderAliases[] = {
    {"libfaac", "aac"},
    {"vorbis", "libvorbis"},
};

std::string FfmpegEncoder(const std::string& name) {
    for (const EncoderAlias& alias : kEncoderAliases)
        if (name == alias.record) return alias.ffmpeg;
    return name;
}

// A field's value, empty when the record leaves it to the engine's default (-1, 0 or
// nothing).
std::string Field(const std::map<std::string, std::string>& record, const std::string& key) {
    const auto it = record.find(key);
    // The comparison is on exact text: "0" counts as unset, while "0.0" would be passed on as a
    // value. A missing key looks the same as a default one, so callers need only test for empty.
    if (it == record.end() || it->second == "-1" || it->second == "0") return std::string();
    return it->second;
}

}  // namespace

std::map<std::string, std::string> OptionRecord(const std::string& format,
                                                const std::string& input) {
    std::map<std::string, std::string> record;
    const CliRun run = RunCli("--show-options --format " + Quote(format) + " " + Quote(input));
    std::istringstream lines(run.Out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        // The split is at the first '=', so "A=b=c" gives key "A" and value "b=c". Lines without
        // '=' are skipped, and a repeated key keeps its last value.
        if (eq != std::string::npos) record[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return record;
}

std::vector<std::string> CatalogueFormats() {
    std::vector<std::string> formats;
    std::istringstream lines(RunCli("--list-formats").Out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) formats.push_back(line);
    return formats;
}

std::string FfmpegOutputArgs(const std::map<std::string, std::string>& record) {
    // Some encoders give different output with different thread counts; one thread keeps results
    // independent of the machine's cores.
    std::string args = "-threads 1 -filter_threads 1";
    // A record without a codec needs an explicit -vn, because ffmpeg would otherwise pick the
    // container's default encoder for the source's video.
    if (Field(record, "DisableVideo") == "True" || Field(record, "VideoCodec").empty()) {
        args += " -vn";
    } else {
        args += " -c:v " + FfmpegEncoder(Field(record, "VideoCodec"));
        if (!Field(record, "FrameSize").empty()) args += " -s " + Field(record, "FrameSize");
        if (!Field(record, "FrameRate").empty()) args += " -r " + Field(record, "FrameRate");
        if (!Field(record, "VideoBitrate").empty())
            args += " -b:v " + Field(record, "VideoBitrate");
        if (!Field(record, "FrameAspectRatio").empty())
            args += " -aspect " + Field(record, "FrameAspectRatio");
    }
    if (Field(record, "DisableAudio") == "True" || Field(record, "AudioCodec").empty()) {
        args += " -an";
    } else {
        // Unset fields add no option, leaving the choice to ffmpeg. For example, libfaac with rate
        // 44100, 2 channels and bitrate 0 gives " -c:a aac -ar 44100 -ac 2".
        args += " -c:a " + FfmpegEncoder(Field(record, "AudioCodec"));
        if (!Field(record, "AudioSampleRate").empty())
            args += " -ar " + Field(record, "AudioSampleRate");
        if (!Field(record, "AudioChannels").empty())
            args += " -ac " + Field(record, "AudioChannels");
        if (!Field(record, "AudioBitrate").empty())
            args += " -b:a " + Field(record, "AudioBitrate");
    }
    // Without -f, ffmpeg chooses the container from the output's file extension.
    if (!Field(record, "FileFormat").empty()) args += " -f " + Field(record, "FileFormat");
    return args;
}

bool ConvertWithFfmpeg(const std::string& input, const std::map<std::string, std::string>& record,
                       const std::string& output) {
    // The record's arguments must stand between the input and the output path, since ffmpeg
    // applies options to the file that follows them.
    return RunCommand("ffmpeg -y -hide_banner -loglevel error -i " + Quote(input) + " " +
                      FfmpegOutputArgs(record) + " " + Quote(output) + " 2>&1") == 0;
}

std::string FlashBeepSource(const std::string& rateName, const std::string& rate) {
    // Picture and sound test the same expression, mod(t,1) < 0.1, so flash and beep coincide. The
    // backslashes keep the commas inside the expression from ending the filter, and -t is needed
    // because both generated sources are endless.
    return MakeFixture(
        "flash_beep_" + rateName + ".rm",
        "-f lavfi -i \"testsrc2=size=176x144:rate=" + rate +
            ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable=lt(mod(t\\,1)\\,0.1)\" "
            "-f lavfi -i \"aevalsrc=if(lt(mod(t\\,1)\\,0.1)\\,0.5*sin(2*PI*1000*t)\\,0):s=44100\" "
            "-c:v rv20 -b:v 300k -c:a ac3 -t " +
            std::to_string(kFlashBeepSeconds));
}

DecodedTimeline DecodeTimeline(const std::string& path) {
    // One ffmpeg run decodes both streams so that their times share its timeline: the
    // metadata filter prints every picture's time and mean luma, silencedetect the end of
    // each silence.
    std::string out;
    // Silencedetect reports at info level on stderr while the picture data goes to stdout, so the
    // log level and the 2>&1 are both needed. Gaps under 0.3 s do not count as silence.
    RunCommand("ffmpeg -hide_banner -nostats -loglevel info -i " + Quote(path) +
                   " -filter_complex "
                   "\"[0:v:0]signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=-[v];"
                   "[0:a:0]silencedetect=n=-30dB:d=0.3[a]\" -map \"[v]\" -map \"[a]\" -f null - "
                   "2>&1",
               &out);
    DecodedTimeline timeline;
    static const std::regex frameLine(R"(pts_time:(-?[0-9.eE+-]+))");
    static const std::regex lumaLine(R"(lavfi\.signalstats\.YAVG=([0-9.]+))");
    static const std::regex silenceEnd(R"(silence_end: (-?[0-9.eE+-]+))");
    std::istringstream lines(out);
    std::string line;
    std::smatch m;
    // A sound start waits for the silence after it; NaN while none is waiting.
    double pendingStart = std::nan("");
    while (std::getline(lines, line)) {
        if (line.rfind("frame:", 0) == 0 && std::regex_search(line, m, frameLine)) {
            // The luma comes on a later line than the time, so -1 marks a picture whose luma has
            // not been read yet.
            timeline.Pictures.push_back({std::stod(m[1]), -1});
        } else if (std::regex_search(line, m, lumaLine) && !timeline.Pictures.empty()) {
            timeline.Pictures.back().Luma = std::stod(m[1]);
        } else if (std::regex_search(line, m, silenceEnd)) {
            // In a flash-beep file the beep at 0 has no silence before it and gives no start.
            // Those at 1 to 9 s do, which makes nine starts from ten beeps.
            pendingStart = std::stod(m[1]);
        } else if (line.find("silence_start") != std::string::npos && !std::isnan(pendingStart)) {
            // Sound that stops again: a real start, not the end of the stream.
            timeline.SoundStarts.push_back(pendingStart);
            pendingStart = std::nan("");
        }
    }
    return timeline;
}

int CountPictures(const std::string& path) {
    const auto values = Probe(path, "stream=nb_read_frames -count_frames -select_streams v:0");
    // Returns -1 when ffprobe gives no value, as for a file without a video stream.
    return values.empty() ? -1 : std::stoi(values[0]);
}

}  // namespace vellasto::test

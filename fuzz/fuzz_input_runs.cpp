#include "fuzz/fuzz_input_runs.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "codecs/codec_libraries.h"
#include "codecs/library_log_levels.h"
#include "probe/av_probe.h"
#include "transcoder/custom_ffmpeg.h"

namespace fs = std::filesystem;

namespace vellasto::fuzz {

namespace {

using OptionList = std::vector<std::pair<std::string, std::string>>;

// Every conversion stops after this much input, so one input costs a fraction of a second
// unless the run itself misbehaves (which is what the fuzzer's time limit is there to find).
constexpr const char* kConvertSeconds = "2";

// The settings the command line hands the transcoder for these formats ("iPod", "3GP - Mobile
// Video Format", "MP3 - Mpeg Layer3 Audio") at their default quality; the container follows
// from the output name.
const OptionList& ProfileOptions(ConvertProfile profile) {
    static const OptionList mp4{{"vcodec", "mpeg4"}, {"s", "320x240"},     {"r", "25"},
                                {"aspect", "1.3333"}, {"b", "512000"},     {"acodec", "libfaac"},
                                {"ar", "44100"},      {"ab", "128000"},     {"t", kConvertSeconds}};
    static const OptionList threeGp{{"vcodec", "mpeg4"},   {"s", "176x144"}, {"r", "25"},
                                    {"aspect", "1.3333"},  {"b", "128000"},  {"acodec", "libamr_nb"},
                                    {"ar", "8000"},        {"ac", "1"},      {"ab", "7400"},
                                    {"t", kConvertSeconds}};
    static const OptionList mp3{{"vn", ""},    {"acodec", "libmp3lame"}, {"ar", "48000"},
                                {"ac", "2"},   {"ab", "128000"},         {"t", kConvertSeconds}};
    switch (profile) {
        case ConvertProfile::ThreeGp: return threeGp;
        case ConvertProfile::Mp3: return mp3;
        case ConvertProfile::Mp4: break;
    }
    return mp4;
}

const char* ProfileExtension(ConvertProfile profile) {
    switch (profile) {
        case ConvertProfile::ThreeGp: return ".3gp";
        case ConvertProfile::Mp3: return ".mp3";
        case ConvertProfile::Mp4: break;
    }
    return ".mp4";
}

// A folder of this process's own, so parallel fuzzing jobs never share files.
const fs::path& WorkFolder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("vellasto-fuzz-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

std::string WriteInput(const uint8_t* data, size_t size) {
    const fs::path path = WorkFolder() / "input.rm";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

// Messages are formatted as they would be for a user, then dropped.
void DiscardLog(TCustomFFmpeg*, int, const std::string& text) {
    static volatile size_t sink = 0;
    sink = sink + text.size();
}

}  // namespace

bool PrepareLibraries(std::string& error) {
    if (!LoadCodecLibraries(DefaultCodecFolder())) {
        error = CodecLibrariesError();
        return false;
    }
    SetLibraryLogLevel(-1);
    return true;
}

void ProbeInput(const uint8_t* data, size_t size) {
    const std::string input = WriteInput(data, size);
    TAVProbe probe;
    if (!probe.LoadFile(input)) return;
    (void)probe.GetFileInfo();
    (void)probe.GetVideoStreamInfo(-1);
    for (int i = 0; i < probe.StreamCount(); ++i) (void)probe.GetVideoStreamInfo(i);
}

bool ParseConvertProfile(const std::string& text, ConvertProfile& profile) {
    static const std::pair<const char*, ConvertProfile> names[] = {
        {"mp4", ConvertProfile::Mp4}, {"3gp", ConvertProfile::ThreeGp}, {"mp3", ConvertProfile::Mp3}};
    for (const auto& [name, value] : names)
        if (text == name) {
            profile = value;
            return true;
        }
    return false;
}

void ConvertInput(const uint8_t* data, size_t size, ConvertProfile profile) {
    const std::string input = WriteInput(data, size);
    const fs::path output = WorkFolder() / (std::string("output") + ProfileExtension(profile));
    std::error_code ignored;
    fs::remove(output, ignored);
    {
        auto task = std::make_unique<TCustomFFmpeg>();
        task->Reset();
        task->FLogProc = DiscardLog;
        if (task->OpenInputFile(input)) {
            for (const auto& [name, value] : ProfileOptions(profile)) task->ApplyOption(name, value);
            if (task->OpenOutputFile(output.string()))
                task->StartConversion(false, TConvertPriority::normal);
        }
    }
    fs::remove(output, ignored);
}

}  // namespace vellasto::fuzz

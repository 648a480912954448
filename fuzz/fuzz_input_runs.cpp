#include "fuzz/fuzz_input_runs.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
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

// The settings the command line hands the transcoder for these formats ("iPod", "3GP - Mobile
// Video Format", "MP3 - Mpeg Layer3 Audio") at their default quality; the container follows
// from the output name.
const OptionList& ProfileOptions(ConvertProfile profile) {
    static const OptionList mp4{{"vcodec", "mpeg4"},  {"s", "320x240"}, {"r", "25"},
                                {"aspect", "1.3333"}, {"b", "512000"},  {"acodec", "libfaac"},
                                {"ar", "44100"},      {"ab", "128000"}};
    static const OptionList threeGp{{"vcodec", "mpeg4"},  {"s", "176x144"}, {"r", "25"},
                                    {"aspect", "1.3333"}, {"b", "128000"},  {"acodec", "libamr_nb"},
                                    {"ar", "8000"},       {"ac", "1"},      {"ab", "7400"}};
    static const OptionList mp3{
        {"vn", ""}, {"acodec", "libmp3lame"}, {"ar", "48000"}, {"ac", "2"}, {"ab", "128000"}};
    switch (profile) {
        case ConvertProfile::ThreeGp:
            return threeGp;
        case ConvertProfile::Mp3:
            return mp3;
        case ConvertProfile::Mp4:
            break;
    }
    return mp4;
}

const char* ProfileExtension(ConvertProfile profile) {
    switch (profile) {
        case ConvertProfile::ThreeGp:
            return ".3gp";
        case ConvertProfile::Mp3:
            return ".mp3";
        case ConvertProfile::Mp4:
            break;
    }
    return ".mp4";
}

// The picture and the sound of a conversion with ConvertLimits::Small: enough for every step
// of scaling, resampling and encoding, little enough to cost little.
constexpr const char* kSmallPicture = "64x48";
constexpr const char* kSmallSampleRate = "8000";

// No sound conversion of a fuzz input (at most a few hundred kilobytes) writes this much: a
// run past it is writing without bound, and would fill the disk before any time limit.
constexpr uintmax_t kRunawayOutputBytes = 64u << 20;

// A sound run of a fuzz input takes a second or two of processor time, even sanitized. The
// limit is on processor time, not on the clock, so a busy machine does not make a slow run
// look like one that never ends.
constexpr double kRunawayCpuSeconds = 60;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Watches every run from one thread that lives as long as the process, and aborts the
// process, saying why, once the current run has used kRunawayCpuSeconds of processor time or
// its output (when it has one) has passed kRunawayOutputBytes. The fuzzer reports the abort as
// a crash and keeps the input. A run only sets and clears the watched state, so it costs no
// thread start or join (a fuzzer runs hundreds of inputs a second).
class Watchdog {
public:
    static Watchdog& Instance() {
        static Watchdog* watchdog = new Watchdog;  // never destroyed: its thread runs to exit
        return *watchdog;
    }

    void Begin(const char* what, const fs::path& output, size_t inputSize) {
        std::lock_guard lock(lock_);
        what_ = what;
        output_ = output;
        inputSize_ = inputSize;
        cpuStart_ = ProcessCpuSeconds();
        active_ = true;
    }

    void End() {
        std::lock_guard lock(lock_);
        active_ = false;
    }

private:
    Watchdog() {
        std::thread([this] { Watch(); }).detach();
    }

    [[noreturn]] void Watch() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard lock(lock_);
            if (!active_) continue;
            const double cpu = ProcessCpuSeconds() - cpuStart_;
            if (cpu > kRunawayCpuSeconds) {
                std::fprintf(stderr, "runaway %s: %.0f s of processor time on %zu input bytes\n",
                             what_, cpu, inputSize_);
                std::abort();
            }
            std::error_code ec;
            const uintmax_t size = output_.empty() ? 0 : fs::file_size(output_, ec);
            if (!ec && size > kRunawayOutputBytes) {
                std::fprintf(stderr, "runaway %s: %ju bytes written from %zu input bytes\n", what_,
                             size, inputSize_);
                std::abort();
            }
        }
    }

    std::mutex lock_;
    bool active_ = false;
    const char* what_ = "";
    fs::path output_;
    size_t inputSize_ = 0;
    double cpuStart_ = 0;
};

// Watches the run for as long as it is in scope.
class RunawayWatch {
public:
    RunawayWatch(const char* what, const fs::path& output, size_t inputSize) {
        Watchdog::Instance().Begin(what, output, inputSize);
    }
    ~RunawayWatch() { Watchdog::Instance().End(); }
    RunawayWatch(const RunawayWatch&) = delete;
    RunawayWatch& operator=(const RunawayWatch&) = delete;
};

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
    const RunawayWatch watch("probe", {}, size);
    TAVProbe probe;
    if (!probe.LoadFile(input)) return;
    (void)probe.GetFileInfo();
    (void)probe.GetVideoStreamInfo(-1);
    for (int i = 0; i < probe.StreamCount(); ++i) (void)probe.GetVideoStreamInfo(i);
}

bool ParseConvertProfile(const std::string& text, ConvertProfile& profile) {
    static const std::pair<const char*, ConvertProfile> names[] = {{"mp4", ConvertProfile::Mp4},
                                                                   {"3gp", ConvertProfile::ThreeGp},
                                                                   {"mp3", ConvertProfile::Mp3}};
    for (const auto& [name, value] : names)
        if (text == name) {
            profile = value;
            return true;
        }
    return false;
}

void ConvertInput(const uint8_t* data, size_t size, ConvertProfile profile,
                  const ConvertLimits& limits) {
    const std::string input = WriteInput(data, size);
    const fs::path output = WorkFolder() / (std::string("output") + ProfileExtension(profile));
    std::error_code ignored;
    fs::remove(output, ignored);
    {
        auto task = std::make_unique<TCustomFFmpeg>();
        task->Reset();
        task->FLogProc = DiscardLog;
        if (task->OpenInputFile(input)) {
            for (const auto& [name, value] : ProfileOptions(profile))
                task->ApplyOption(name, value);
            // Applied last, so they replace the profile's own values.
            if (limits.Seconds > 0) task->ApplyOption("t", std::to_string(limits.Seconds));
            if (limits.Small) {
                if (profile != ConvertProfile::Mp3) task->ApplyOption("s", kSmallPicture);
                task->ApplyOption("ar", kSmallSampleRate);
                task->ApplyOption("ac", "1");
            }
            if (task->OpenOutputFile(output.string())) {
                const RunawayWatch watch("conversion", output, size);
                task->StartConversion(false, TConvertPriority::normal);
            }
        }
    }
    fs::remove(output, ignored);
}

}  // namespace vellasto::fuzz

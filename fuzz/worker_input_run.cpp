#include "fuzz/worker_input_run.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "app/core/worker_batch_engine.h"
#include "app/core/worker_probe.h"

namespace fs = std::filesystem;

namespace vellasto::fuzz {

namespace {

// A worker that sends nothing for this long is ended by the front end, and its row fails.
constexpr int kStallSeconds = 30;
// Past this the front end has lost the row: its worker's end is due within the stall limit
// (plus the grace a stopped worker gets), however the libraries behave.
constexpr auto kRowEndDeadline = std::chrono::seconds(2 * kStallSeconds + 30);

WorkerSettings Settings() {
    WorkerSettings settings;
    settings.LogLevel = llQuiet;
    settings.StallTimeoutSeconds = kStallSeconds;
    return settings;
}

// "MP4" at a tiny picture, the first two seconds: the worker's side of a conversion is what
// is tried here, not the encoders' speed.
TOutputOptions OutputOptions(const std::string& path) {
    TOutputOptions options;
    InitOutputOptions(options);
    options.FileName = path;
    options.VideoCodec = "mpeg4";
    options.FrameSize = "64x48";
    options.FrameRate = "25";
    options.VideoBitrate = 512000;
    options.AudioCodec = "libfaac";
    options.AudioSampleRate = 44100;
    options.AudioBitrate = 128000;
    options.RecordingTime = 2000;
    return options;
}

[[noreturn]] void Fault(const std::string& what, size_t size) {
    std::fprintf(stderr, "worker run: %s (%zu input bytes)\n", what.c_str(), size);
    std::abort();
}

// The ends the engine reports, as the batch driver would receive them.
class RowEnds : public BatchEngineEvents {
public:
    void EngineProgress(const ProgressFigures&) override {}
    void EngineTerminate(int index, bool, bool exception, const std::string& message) override {
        std::lock_guard lock(lock_);
        if (index < 0) {
            ++batchEnds_;
        } else {
            ++rowEnds_;
            failed_ = exception;
            message_ = message;
        }
        changed_.notify_all();
    }

    // Waits for the batch's end; false when it does not come in time.
    bool WaitForBatchEnd() {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, kRowEndDeadline, [this] { return batchEnds_ > 0; });
    }

    // "" when the row ended once, before the batch, with a reason if it failed.
    std::string Fault() const {
        std::lock_guard lock(lock_);
        if (rowEnds_ != 1) return "the row ended " + std::to_string(rowEnds_) + " times";
        if (batchEnds_ != 1) return "the batch ended " + std::to_string(batchEnds_) + " times";
        if (failed_ && message_.empty()) return "a failed row without a reason";
        return {};
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int rowEnds_ = 0;
    int batchEnds_ = 0;
    bool failed_ = false;
    std::string message_;
};

const fs::path& WorkFolder() {
    static const fs::path folder = [] {
        fs::path p =
            fs::temp_directory_path() / ("vellasto-fuzz-worker-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

}  // namespace

void RunInWorker(const uint8_t* data, size_t size) {
    // Kept between inputs, as a front end keeps them between files: the probe server stays,
    // and the engine starts each worker while the one before works.
    static WorkerProber prober(Settings());
    static WorkerBatchEngine engine(Settings());

    const std::string input = (WorkFolder() / "input.rm").string();
    const std::string output = (WorkFolder() / "output.mp4").string();
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::error_code ignored;
    fs::remove(output, ignored);

    const worker::ProbeFacts facts = prober.Probe(input);
    if (!facts.Loaded && facts.Error.empty()) Fault("a probe failed without a reason", size);

    RowEnds ends;
    engine.SetEvents(&ends);
    TInputOptions inputOptions;
    InitInputOptions(inputOptions);
    TOutputOptions outputOptions = OutputOptions(output);
    const int task = engine.AddInputFile(input, inputOptions);
    if (task >= 0 && engine.SetOutputFile(task, output, outputOptions)) {
        engine.StartTasks(1);
        if (!ends.WaitForBatchEnd()) Fault("the row did not end", size);
        if (const std::string fault = ends.Fault(); !fault.empty()) Fault(fault, size);
    } else if (engine.LastError().empty()) {
        Fault("a file refused without a reason", size);
    }
    engine.ClearTasks();
    engine.SetEvents(nullptr);
    fs::remove(output, ignored);
}

}  // namespace vellasto::fuzz

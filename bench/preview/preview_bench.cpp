// Plays one file in real time with the silent output for a number of seconds, into a sink
// that converts pictures to the pane's size as the window does, and prints what it cost:
// one line of JSON.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "codecs/codec_libraries.h"
#include "preview/media_player.h"

namespace {

// Names the size that pictures are to have and then drops each picture it is given, so the
// measured cost contains no drawing.
class PaneSizedSink : public vellasto::FrameSink {
public:
    vellasto::PictureSize DisplaySize(int width, int height, double pixelAspect) override {
        const double shown = width * pixelAspect;
        // The smaller factor makes the picture fit both ways. For 640 x 480 with square pixels the
        // factors are 0.2656 and 0.2938, so the result is 170 x 127, the fraction being cut off.
        const double scale = std::min(170.0 / shown, 141.0 / height);
        return {static_cast<int>(shown * scale), static_cast<int>(height * scale)};
    }
    void ShowPicture(vellasto::DisplayPicture) override {}
};

double CpuSeconds() {
    // RUSAGE_SELF adds up all threads of the process, so the work of decoding threads counts too;
    // user and system time are summed.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: preview_bench <file> <seconds>\n");
        return 2;
    }
    const std::string file = argv[1];
    const double seconds = std::stod(argv[2]);
    if (!vellasto::LoadCodecLibraries("")) {
        std::fprintf(stderr, "%s\n", vellasto::CodecLibrariesError().c_str());
        return 1;
    }
    // Declared before the player, which gets its address, so that it is destroyed after the
    // player.
    PaneSizedSink sink;
    vellasto::MediaPlayer player(vellasto::DefaultClock(), vellasto::MakeSilentAudioOutput);
    player.SetFrameSink(&sink);
    if (!player.Open(file)) {
        // A file that does not open is a result, not an error: the exit status is 0 and the caller
        // has to look at "opened".
        std::printf("{\"file\": \"%s\", \"opened\": false}\n", file.c_str());
        return 0;
    }
    // Both clocks start after Open, so loading the libraries and opening the file are not in the
    // figures.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    player.Play();
    // Stops at the end of the file or when the time is up, whichever comes first. The sleep lets
    // it overrun by about 20 ms, which is why the measured wall time is printed.
    while (!player.AtEnd() &&
           std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t playedMs = player.PositionMs();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    const vellasto::PlaybackStatistics stats = player.Statistics();
    const bool hasVideo = player.HasVideo();
    player.Close();
    rusage usage{};
    // ru_maxrss is the peak since the process started, so unlike the times it includes loading and
    // opening.
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "{\"file\": \"%s\", \"opened\": true, \"video\": %s, \"wall\": %.3f, \"cpu\": %.3f, "
        "\"played_ms\": %lld, \"shown\": %d, \"late\": %d, \"dropped\": %d, \"max_rss_kb\": %ld}\n",
        file.c_str(), hasVideo ? "true" : "false", wall, cpu, static_cast<long long>(playedMs),
        stats.picturesShown, stats.picturesLate, stats.picturesDropped, usage.ru_maxrss);
    return 0;
}

// Sound through PulseAudio's simple API. libpulse-simple.so.0 is opened at run time, like the
// FFmpeg libraries, so the program runs (silently) on systems without it.
#pragma once

#include <memory>

#include "preview/audio_output.h"

struct pa_simple;

namespace vellasto {

// True once libpulse-simple.so.0 and every function used from it are bound.
bool PulseSimpleAvailable();

class PulseAudioOutput : public AudioOutput {
public:
    PulseAudioOutput();
    ~PulseAudioOutput() override;
    // Fails when the library is missing or no sound server answers.
    bool Open(int sampleRate, int channels) override;
    bool Write(const int16_t* samples, int frames) override;
    int64_t QueuedUs() override;
    // The simple API cannot hold a stream, so pausing drops the short queue.
    void SetPaused(bool paused) override;
    void Flush() override;
    bool IsSilent() const override { return false; }
    // The server's buffer is bounded (a device's own latency may exceed any fixed queue).
    bool PacesItself() const override { return true; }

private:
    void Free();

    ::pa_simple* stream_ = nullptr;
    int channels_ = 0;
};

}  // namespace vellasto

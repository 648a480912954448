// An output without a device: samples are consumed at the pace of a clock, so playback with
// it keeps real time (or the test's time) exactly as with a sound card.
#pragma once

#include "preview/audio_output.h"
#include "preview/clock.h"

namespace vellasto {

class SilentAudioOutput : public AudioOutput {
public:
    explicit SilentAudioOutput(Clock& clock) : clock_(clock) {}
    bool Open(int sampleRate, int channels) override;
    bool Write(const int16_t* samples, int frames) override;
    int64_t QueuedUs() override;
    void SetPaused(bool paused) override;
    void Flush() override { queuedUs_ = 0; }
    bool IsSilent() const override { return true; }

private:
    void Consume();

    Clock& clock_;
    int sampleRate_ = 0;
    bool paused_ = false;
    int64_t queuedUs_ = 0;
    int64_t lastUs_ = 0;
};

}  // namespace vellasto

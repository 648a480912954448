/*
 * Simulates a sound card by keeping only the length of the queued sound, which Consume shortens by
 * the clock time passed since its last call.
 */
#include "preview/silent_audio_output.h"

#include <algorithm>

namespace vellasto {

bool SilentAudioOutput::Open(int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) return false;
    sampleRate_ = sampleRate;
    queuedUs_ = 0;
    lastUs_ = clock_.NowUs();
    return true;
}

void SilentAudioOutput::Consume() {
    const int64_t now = clock_.NowUs();
    if (!paused_) queuedUs_ = std::max<int64_t>(0, queuedUs_ - (now - lastUs_));
    // Moves on during a pause too; otherwise the paused time would be deducted at once after
    // resuming.
    lastUs_ = now;
}

bool SilentAudioOutput::Write(const int16_t*, int frames) {
    if (sampleRate_ <= 0) return false;
    Consume();
    queuedUs_ += static_cast<int64_t>(frames) * 1000000 / sampleRate_;
    return true;
}

int64_t SilentAudioOutput::QueuedUs() {
    Consume();
    return queuedUs_;
}

void SilentAudioOutput::SetPaused(bool paused) {
    // Settles the time so far under the old state before switching.
    Consume();
    paused_ = paused;
}

std::unique_ptr<AudioOutput> MakeSilentAudioOutput(Clock& clock) {
    return std::make_unique<SilentAudioOutput>(clock);
}

}  // namespace vellasto

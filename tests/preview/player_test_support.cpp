/*
 * Keeps what the player hands to its sink and its audio output, so that a test can read it from
 * its own thread.
 */
#include "tests/preview/player_test_support.h"

#include <atomic>
#include <cstdlib>

namespace vellasto::test {
namespace {
// Shared by all PeakOutput objects, so it can still be read after the player has destroyed its
// output.
std::atomic<int> gPeak{0};
}

void RecordingSink::ShowPicture(DisplayPicture picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(picture.timeUs);
}

std::vector<int64_t> RecordingSink::Times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
}

size_t RecordingSink::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_.size();
}

PeakOutput::PeakOutput(Clock& clock) : silent_(MakeSilentAudioOutput(clock)) {}

bool PeakOutput::Open(int sampleRate, int channels) {
    channels_ = channels;
    return silent_->Open(sampleRate, channels);
}

bool PeakOutput::Write(const int16_t* samples, int frames) {
    int peak = gPeak.load();
    // Widening to int first lets -32768 become 32768, which an int16_t cannot hold.
    for (int i = 0; i < frames * channels_; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    gPeak = peak;
    return silent_->Write(samples, frames);
}

int PeakOutput::Peak() {
    return gPeak.load();
}
void PeakOutput::ResetPeak() {
    gPeak = 0;
}

}  // namespace vellasto::test

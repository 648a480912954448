// Helpers for driving the player in tests: a sink that records what it is shown, an audio
// output that records what it is given, and a way to let manual time pass.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "preview/audio_output.h"
#include "preview/clock.h"
#include "preview/frame_sink.h"
#include "preview/media_player.h"

namespace vellasto::test {

class RecordingSink : public FrameSink {
public:
    PictureSize DisplaySize(int videoWidth, int videoHeight, double) override {
        return {videoWidth / 2, videoHeight / 2};
    }
    void ShowPicture(DisplayPicture picture) override;
    std::vector<int64_t> Times() const;
    size_t Count() const;

private:
    mutable std::mutex mutex_;
    std::vector<int64_t> times_;
};

// A silent output paced by the clock that also keeps the loudest sample it was given.
class PeakOutput : public AudioOutput {
public:
    explicit PeakOutput(Clock& clock);
    bool Open(int sampleRate, int channels) override;
    bool Write(const int16_t* samples, int frames) override;
    int64_t QueuedUs() override { return silent_->QueuedUs(); }
    void SetPaused(bool paused) override { silent_->SetPaused(paused); }
    void Flush() override { silent_->Flush(); }
    bool IsSilent() const override { return true; }
    static int Peak();
    static void ResetPeak();

private:
    std::unique_ptr<AudioOutput> silent_;
    int channels_ = 1;
};

// Moves the manual clock forward by `us` in steps, giving the player's threads real time
// to follow; stops early once `until` returns true.
template <typename Condition>
bool LetTimePass(ManualClock& clock, int64_t us, Condition until);
bool LetTimePass(ManualClock& clock, int64_t us);

// Waits (real time, bounded) until `condition` holds.
template <typename Condition>
bool WaitFor(Condition condition, int seconds = 20);

}  // namespace vellasto::test

#include "tests/preview/player_test_support_inl.h"

// Plays short sounds on a thread of its own, so the caller never waits for them. A sound asked
// for while another plays replaces it. Destruction ends the sound and joins the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "preview/audio_output.h"
#include "preview/clock.h"

namespace vellasto {

class SoundEffectPlayer {
public:
    explicit SoundEffectPlayer(Clock& clock = DefaultClock(),
                               AudioOutputFactory output = MakeSystemAudioOutput);
    ~SoundEffectPlayer();
    SoundEffectPlayer(const SoundEffectPlayer&) = delete;
    SoundEffectPlayer& operator=(const SoundEffectPlayer&) = delete;

    // Returns at once.
    void Play(std::vector<int16_t> monoSamples, int sampleRate);
    // Sounds handed to an output so far (for tests).
    int SoundsPlayed() const;

private:
    void Loop();

    Clock& clock_;
    AudioOutputFactory outputFactory_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool pending_ = false;
    std::vector<int16_t> samples_;
    int sampleRate_ = 0;
    int played_ = 0;
    std::thread thread_;
};

}  // namespace vellasto

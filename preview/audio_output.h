// Where the player's sound goes: signed 16-bit interleaved samples. One thread uses an
// output at a time. Written samples queue up and are consumed in real time; the player keeps
// the queue short and reads the audio clock from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vellasto {

class Clock;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual bool Open(int sampleRate, int channels) = 0;
    // Queues `frames` sample frames; may block briefly while the device makes room.
    virtual bool Write(const int16_t* samples, int frames) = 0;
    // Written but not heard yet.
    virtual int64_t QueuedUs() = 0;
    // Paused: nothing more is consumed (or, where the device cannot hold, the queue is dropped).
    virtual void SetPaused(bool paused) = 0;
    // Drops what is queued.
    virtual void Flush() = 0;
    // True when this output makes no sound.
    virtual bool IsSilent() const = 0;
    // True when Write blocks until the device has room, keeping the queue short by itself;
    // otherwise the caller keeps it short by watching QueuedUs.
    virtual bool PacesItself() const { return false; }
};

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(Clock& clock)>;

// The sound server when one answers (PulseAudio's simple API, also served by PipeWire),
// otherwise a silent output. Opening happens in AudioOutput::Open.
std::unique_ptr<AudioOutput> MakeSystemAudioOutput(Clock& clock);
// Always silent; consumes samples at the pace of `clock`.
std::unique_ptr<AudioOutput> MakeSilentAudioOutput(Clock& clock);

}  // namespace vellasto

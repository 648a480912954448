/*
 * Plays 16-bit sound through PulseAudio's simple API, whose functions are looked up once at run
 * time and shared between streams. MakeSystemAudioOutput hands out a wrapper that holds no output
 * until Open, which tries a PulseAudio stream and otherwise settles on a silent output paced by
 * the clock. From then on the wrapper forwards calls to the one it kept. Open must come before
 * Write: until then writes fail and the queue reads as empty.
 */
#include "preview/pulse_audio_output.h"

#include <dlfcn.h>
#include <pulse/simple.h>

#include <mutex>

#include "preview/silent_audio_output.h"

namespace vellasto {
namespace {

// The queue the server keeps for us: long enough to ride out scheduling hiccups, short
// enough that pause, seek and volume changes are heard at once.
constexpr int kTargetQueueMs = 150;

struct PulseSimpleFunctions {
    decltype(&::pa_simple_new) newStream = nullptr;
    decltype(&::pa_simple_free) free = nullptr;
    decltype(&::pa_simple_write) write = nullptr;
    decltype(&::pa_simple_get_latency) latency = nullptr;
    decltype(&::pa_simple_flush) flush = nullptr;
};

// The first call does the loading, and call_once makes other threads wait for it. The outcome is
// final: after a failure later calls return null without trying again.
const PulseSimpleFunctions* BindPulseSimple() {
    static PulseSimpleFunctions functions;
    static bool bound = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept loaded for the life of the process: streams may outlive any one owner.
        void* handle = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        auto resolve = [handle](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
            return slot != nullptr;
        };
        // The chain stops at the first missing symbol and leaves bound false, so a partly filled
        // table is never handed out.
        bound = resolve(functions.newStream, "pa_simple_new") &&
                resolve(functions.free, "pa_simple_free") &&
                resolve(functions.write, "pa_simple_write") &&
                resolve(functions.latency, "pa_simple_get_latency") &&
                resolve(functions.flush, "pa_simple_flush");
    });
    return bound ? &functions : nullptr;
}

// Opens the sound server on first use; falls back to silence when it does not answer.
class SystemAudioOutput : public AudioOutput {
public:
    explicit SystemAudioOutput(Clock& clock) : clock_(clock) {}
    bool Open(int sampleRate, int channels) override {
        auto pulse = std::make_unique<PulseAudioOutput>();
        if (pulse->Open(sampleRate, channels)) {
            out_ = std::move(pulse);
            return true;
        }
        // Also reached for formats the PulseAudio class refuses, such as six channels, which the
        // silent output accepts.
        out_ = std::make_unique<SilentAudioOutput>(clock_);
        return out_->Open(sampleRate, channels);
    }
    bool Write(const int16_t* samples, int frames) override {
        return out_ && out_->Write(samples, frames);
    }
    int64_t QueuedUs() override { return out_ ? out_->QueuedUs() : 0; }
    void SetPaused(bool paused) override {
        if (out_) out_->SetPaused(paused);
    }
    void Flush() override {
        if (out_) out_->Flush();
    }
    bool IsSilent() const override { return !out_ || out_->IsSilent(); }
    bool PacesItself() const override { return out_ && out_->PacesItself(); }

private:
    Clock& clock_;
    std::unique_ptr<AudioOutput> out_;
};

}  // namespace

bool PulseSimpleAvailable() {
    return BindPulseSimple() != nullptr;
}

PulseAudioOutput::PulseAudioOutput() = default;

PulseAudioOutput::~PulseAudioOutput() {
    Free();
}

void PulseAudioOutput::Free() {
    // A non-null stream_ proves that binding succeeded, so the table pointer needs no check here
    // or in the methods below. Freeing does not wait for queued sound to play.
    if (stream_) BindPulseSimple()->free(stream_);
    stream_ = nullptr;
}

bool PulseAudioOutput::Open(int sampleRate, int channels) {
    Free();
    const PulseSimpleFunctions* pa = BindPulseSimple();
    if (!pa || sampleRate <= 0 || channels <= 0 || channels > 2) return false;
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16NE;
    spec.rate = static_cast<uint32_t>(sampleRate);
    spec.channels = static_cast<uint8_t>(channels);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    // Bytes per second times the queue length: 48000 Hz stereo gives 48000 * 2 * 2 * 150 / 1000 =
    // 28800 bytes, the second 2 being the bytes in a sample. The fields set to -1 leave the choice
    // to the server.
    attributes.tlength = static_cast<uint32_t>(sampleRate * channels * 2 * kTargetQueueMs / 1000);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    stream_ = pa->newStream(nullptr, "Vellasto", PA_STREAM_PLAYBACK, nullptr, "Preview", &spec,
                            nullptr, &attributes, &error);
    channels_ = channels;
    return stream_ != nullptr;
}

bool PulseAudioOutput::Write(const int16_t* samples, int frames) {
    if (!stream_) return false;
    int error = 0;
    // Blocks while the server's buffer is full, which is what paces the caller. The size is in
    // bytes, so 480 stereo frames are 1920.
    return BindPulseSimple()->write(stream_, samples,
                                    static_cast<size_t>(frames) * channels_ * sizeof(int16_t),
                                    &error) == 0;
}

int64_t PulseAudioOutput::QueuedUs() {
    if (!stream_) return 0;
    int error = 0;
    const pa_usec_t latency = BindPulseSimple()->latency(stream_, &error);
    // The API reports failure as -1 in an unsigned type; without this test it would come back as a
    // negative queue length.
    return latency == static_cast<pa_usec_t>(-1) ? 0 : static_cast<int64_t>(latency);
}

void PulseAudioOutput::SetPaused(bool paused) {
    if (paused) Flush();
}

void PulseAudioOutput::Flush() {
    int error = 0;
    if (stream_) BindPulseSimple()->flush(stream_, &error);
}

std::unique_ptr<AudioOutput> MakeSystemAudioOutput(Clock& clock) {
    return std::make_unique<SystemAudioOutput>(clock);
}

}  // namespace vellasto

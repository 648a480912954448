#include "transcoder/audio/audio_volume.h"

namespace vellasto {

void ApplyVolume(int16_t* samples, int64_t count, int volume) {
    if (volume == 256) return;  // (s * 256 + 128) >> 8 == s
    if (volume >= -65536 && volume <= 65536) {
        // The product fits in 32 bits: the cheaper arithmetic vectorises.
        for (int64_t i = 0; i < count; ++i) {
            int32_t v = (static_cast<int32_t>(samples[i]) * volume + 128) >> 8;
            v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
            samples[i] = static_cast<int16_t>(v);
        }
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        int64_t v = (static_cast<int64_t>(samples[i]) * volume + 128) >> 8;
        if (v < -32768) v = -32768;
        if (v > 32767) v = 32767;
        samples[i] = static_cast<int16_t>(v);
    }
}

}  // namespace vellasto

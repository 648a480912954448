/*
 * Scales audio samples in place by a gain counted in 256ths and clips each result to the range of
 * its type. The overload taking a format only picks the arithmetic: 16-bit data goes to the
 * int16_t overload, floating-point data to a shared template, and 32-bit and unsigned 8-bit data
 * are worked in the switch itself. A planar format shares the case of its packed twin, since only
 * the number of values matters here.
 */
#include "transcoder/audio/audio_volume.h"

#include <algorithm>
#include <cstdint>

namespace vellasto {

void ApplyVolume(int16_t* samples, int64_t count, int volume) {
    if (volume == 256) return;  // (s * 256 + 128) >> 8 == s
    if (volume >= -65536 && volume <= 65536) {
        // The product fits in 32 bits: the cheaper arithmetic vectorises.
        for (int64_t i = 0; i < count; ++i) {
            // Adding 128, half of 256, before the shift rounds to nearest, with halves going up:
            // at volume 128 a sample of 3 gives 512 >> 8 = 2, and -3 gives -256 >> 8 = -1.
            int32_t v = (static_cast<int32_t>(samples[i]) * volume + 128) >> 8;
            v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
            samples[i] = static_cast<int16_t>(v);
        }
        return;
    }
    // Larger gains need a 64-bit product: 32767 * 100000 is already past the 32-bit maximum.
    for (int64_t i = 0; i < count; ++i) {
        int64_t v = (static_cast<int64_t>(samples[i]) * volume + 128) >> 8;
        if (v < -32768) v = -32768;
        if (v > 32767) v = 32767;
        samples[i] = static_cast<int16_t>(v);
    }
}

namespace {

template <typename T>
void ScaleFloat(T* samples, int64_t count, int volume) {
    const T gain = static_cast<T>(volume) / 256;
    for (int64_t i = 0; i < count; ++i) {
        const T v = samples[i] * gain;
        samples[i] = v < -1 ? -1 : (v > 1 ? 1 : v);
    }
}

}  // namespace

void ApplyVolume(uint8_t* samples, AVSampleFormat format, int64_t count, int volume) {
    if (volume == 256) return;
    switch (format) {
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            return ApplyVolume(reinterpret_cast<int16_t*>(samples), count, volume);
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            return ScaleFloat(reinterpret_cast<float*>(samples), count, volume);
        case AV_SAMPLE_FMT_DBL:
        case AV_SAMPLE_FMT_DBLP:
            return ScaleFloat(reinterpret_cast<double*>(samples), count, volume);
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P: {
            int32_t* s = reinterpret_cast<int32_t*>(samples);
            for (int64_t i = 0; i < count; ++i) {
                const int64_t v = (static_cast<int64_t>(s[i]) * volume + 128) >> 8;
                s[i] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
            }
            return;
        }
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
            for (int64_t i = 0; i < count; ++i) {
                // Unsigned 8-bit silence is 128, so that bias comes off before scaling and returns
                // after the clamp: 228 at volume 512 becomes 100, 200, 127 and finally 255.
                const int v = ((samples[i] - 128) * volume + 128) >> 8;
                samples[i] = static_cast<uint8_t>(std::clamp(v, -128, 127) + 128);
            }
            return;
        default:
            return;
    }
}

}  // namespace vellasto

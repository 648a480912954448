/*
 * Two switches on the sample format each pick a template instantiation, which walks the samples
 * and applies a per-type scalar conversion, ToS16 on the way in and FromS16 on the way out.
 * Integer types convert by shifting, floating-point ones by scaling with 32768. Packed S16 needs
 * no conversion and is copied whole. Nothing is kept between calls, and the caller supplies
 * buffers large enough for samples times channels values.
 */
#include "transcoder/audio/audio_sample_convert.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace vellasto {

namespace {

inline int16_t FromFloat(double v) {
    // Full scale is asymmetric: 1.0 scales to 32768 and is clipped to 32767, while -1.0 gives
    // exactly -32768. The clamp has to come before the cast, because casting an out-of-range
    // floating value to an integer is undefined.
    const double scaled = std::nearbyint(v * 32768.0);
    return static_cast<int16_t>(scaled < -32768.0 ? -32768 : (scaled > 32767.0 ? 32767 : scaled));
}

// The hot path for float decoders (AAC, AC-3, cook, MP3 ...). Clamping first keeps the value
// within 2^22, where adding and taking away 1.5 * 2^23 rounds to the nearest integer, halves
// to even, like nearbyint, without a library call, so the loop vectorises.
inline int16_t FromFloat(float v) {
    float scaled = v * 32768.0f;
    scaled = scaled < -32768.0f ? -32768.0f : (scaled > 32767.0f ? 32767.0f : scaled);
    // After the addition the sum lies between 2^23 and 2^24, where neighbouring floats are exactly
    // 1 apart, so the addition itself rounds: 2.5 becomes 12582914 and comes back as 2. Compiler
    // options that let floating-point terms be reordered could cancel the pair, and the cast would
    // then truncate.
    constexpr float kRoundingShift = 12582912.0f;
    return static_cast<int16_t>((scaled + kRoundingShift) - kRoundingShift);
}

template <typename T>
inline int16_t ToS16(T v);
template <>
inline int16_t ToS16<uint8_t>(uint8_t v) {
    // Unsigned 8-bit audio is centred on 128, so 128 becomes 0, 0 becomes -32768 and 255 becomes
    // 32512.
    return static_cast<int16_t>((static_cast<int>(v) - 128) << 8);
}
template <>
inline int16_t ToS16<int16_t>(int16_t v) {
    return v;
}
template <>
inline int16_t ToS16<int32_t>(int32_t v) {
    // Keeps the top 16 bits, so no clipping is needed; the dropped bits round towards minus
    // infinity, 65535 giving 0 and -1 giving -1.
    return static_cast<int16_t>(v >> 16);
}
template <>
inline int16_t ToS16<int64_t>(int64_t v) {
    return static_cast<int16_t>(v >> 48);
}
template <>
inline int16_t ToS16<float>(float v) {
    return FromFloat(v);
}
template <>
inline int16_t ToS16<double>(double v) {
    return FromFloat(v);
}

template <typename T>
inline T FromS16(int16_t v);
template <>
inline uint8_t FromS16<uint8_t>(int16_t v) {
    // The low byte is dropped before re-centring, which keeps the result within 0 to 255: -32768
    // gives 0, -1 gives 127 and 32767 gives 255.
    return static_cast<uint8_t>((v >> 8) + 128);
}
template <>
inline int16_t FromS16<int16_t>(int16_t v) {
    return v;
}
template <>
inline int32_t FromS16<int32_t>(int16_t v) {
    // The value is sign-extended first and then shifted as unsigned, since shifting a negative
    // signed number left is undefined before C++20. For example, -1 becomes -65536.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) << 16);
}
template <>
inline int64_t FromS16<int64_t>(int16_t v) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(v)) << 48);
}
template <>
inline float FromS16<float>(int16_t v) {
    // Dividing by a power of two is exact here, so FromFloat restores the same 16-bit value. The
    // result runs from -1.0 to just below 1.0.
    return static_cast<float>(v) * (1.0f / 32768.0f);
}
template <>
inline double FromS16<double>(int16_t v) {
    return static_cast<double>(v) * (1.0 / 32768.0);
}

// Packed input already has the output's order and is treated as one flat run, whose length must
// fit an int. Planar input is interleaved one channel at a time: in stereo, sample 3 of channel 1
// lands in out[3 * 2 + 1], or out[7].
template <typename T>
void ToS16Typed(const uint8_t* const* planes, bool planar, int channels, int samples,
                int16_t* out) {
    if (!planar) {
        const T* in = reinterpret_cast<const T*>(planes[0]);
        const int n = samples * channels;
        for (int i = 0; i < n; ++i) out[i] = ToS16<T>(in[i]);
        return;
    }
    for (int c = 0; c < channels; ++c) {
        const T* in = reinterpret_cast<const T*>(planes[c]);
        int16_t* o = out + c;
        for (int i = 0; i < samples; ++i) o[static_cast<ptrdiff_t>(i) * channels] = ToS16<T>(in[i]);
    }
}

// Mirrors ToS16Typed: for planar output each channel starts at its own offset in the interleaved
// input and steps over the others, so stereo channel 1 reads in[1], in[3], in[5].
template <typename T>
void FromS16Typed(const int16_t* in, int channels, int samples, bool planar,
                  uint8_t* const* planes) {
    if (!planar) {
        T* out = reinterpret_cast<T*>(planes[0]);
        const int n = samples * channels;
        for (int i = 0; i < n; ++i) out[i] = FromS16<T>(in[i]);
        return;
    }
    for (int c = 0; c < channels; ++c) {
        T* out = reinterpret_cast<T*>(planes[c]);
        const int16_t* s = in + c;
        for (int i = 0; i < samples; ++i)
            out[i] = FromS16<T>(s[static_cast<ptrdiff_t>(i) * channels]);
    }
}

}  // namespace

// Keep this list in step with both switches below: a format accepted here but absent there would
// turn into silence on input and leave the output planes unwritten.
bool IsConvertibleSampleFormat(AVSampleFormat format) {
    switch (format) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
        case AV_SAMPLE_FMT_S64:
        case AV_SAMPLE_FMT_S64P:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
        case AV_SAMPLE_FMT_DBL:
        case AV_SAMPLE_FMT_DBLP:
            return true;
        default:
            return false;
    }
}

void ConvertToS16(const uint8_t* const* planes, AVSampleFormat format, int channels, int samples,
                  int16_t* out) {
    switch (format) {
        case AV_SAMPLE_FMT_S16:
            // The cast comes first so that the whole byte count is computed as size_t rather than
            // int.
            std::memcpy(out, planes[0], static_cast<size_t>(samples) * channels * 2);
            return;
        case AV_SAMPLE_FMT_S16P:
            // The scalar conversion is the identity here; the pass only interleaves the planes.
            return ToS16Typed<int16_t>(planes, true, channels, samples, out);
        case AV_SAMPLE_FMT_U8:
            return ToS16Typed<uint8_t>(planes, false, channels, samples, out);
        case AV_SAMPLE_FMT_U8P:
            return ToS16Typed<uint8_t>(planes, true, channels, samples, out);
        case AV_SAMPLE_FMT_S32:
            return ToS16Typed<int32_t>(planes, false, channels, samples, out);
        case AV_SAMPLE_FMT_S32P:
            return ToS16Typed<int32_t>(planes, true, channels, samples, out);
        case AV_SAMPLE_FMT_S64:
            return ToS16Typed<int64_t>(planes, false, channels, samples, out);
        case AV_SAMPLE_FMT_S64P:
            return ToS16Typed<int64_t>(planes, true, channels, samples, out);
        case AV_SAMPLE_FMT_FLT:
            return ToS16Typed<float>(planes, false, channels, samples, out);
        case AV_SAMPLE_FMT_FLTP:
            return ToS16Typed<float>(planes, true, channels, samples, out);
        case AV_SAMPLE_FMT_DBL:
            return ToS16Typed<double>(planes, false, channels, samples, out);
        case AV_SAMPLE_FMT_DBLP:
            return ToS16Typed<double>(planes, true, channels, samples, out);
        default:
            // An unknown format yields silence, so the caller never reads uninitialised samples
            // from out.
            std::memset(out, 0, static_cast<size_t>(samples) * channels * 2);
            return;
    }
}

void ConvertFromS16(const int16_t* in, int channels, int samples, AVSampleFormat format,
                    uint8_t* const* planes) {
    switch (format) {
        case AV_SAMPLE_FMT_S16:
            std::memcpy(planes[0], in, static_cast<size_t>(samples) * channels * 2);
            return;
        case AV_SAMPLE_FMT_S16P:
            return FromS16Typed<int16_t>(in, channels, samples, true, planes);
        case AV_SAMPLE_FMT_U8:
            return FromS16Typed<uint8_t>(in, channels, samples, false, planes);
        case AV_SAMPLE_FMT_U8P:
            return FromS16Typed<uint8_t>(in, channels, samples, true, planes);
        case AV_SAMPLE_FMT_S32:
            return FromS16Typed<int32_t>(in, channels, samples, false, planes);
        case AV_SAMPLE_FMT_S32P:
            return FromS16Typed<int32_t>(in, channels, samples, true, planes);
        case AV_SAMPLE_FMT_S64:
            return FromS16Typed<int64_t>(in, channels, samples, false, planes);
        case AV_SAMPLE_FMT_S64P:
            return FromS16Typed<int64_t>(in, channels, samples, true, planes);
        case AV_SAMPLE_FMT_FLT:
            return FromS16Typed<float>(in, channels, samples, false, planes);
        case AV_SAMPLE_FMT_FLTP:
            return FromS16Typed<float>(in, channels, samples, true, planes);
        case AV_SAMPLE_FMT_DBL:
            return FromS16Typed<double>(in, channels, samples, false, planes);
        case AV_SAMPLE_FMT_DBLP:
            return FromS16Typed<double>(in, channels, samples, true, planes);
        default:
            // Unlike ConvertToS16, an unknown format writes nothing, and the planes keep their
            // previous contents.
            return;
    }
}

}  // namespace vellasto

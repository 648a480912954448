// Conversions between the transcoder's working audio format (interleaved signed 16-bit,
// native endian) and the sample formats decoders produce and encoders take.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace vellasto {

// True for the formats the two conversions handle: u8, s16, s32, s64, flt, dbl, packed or
// planar.
bool IsConvertibleSampleFormat(AVSampleFormat format);

// Reads `samples` sample frames of `channels` channels in `format` from `planes` (one
// pointer for packed formats, one per channel for planar ones) and writes them
// interleaved as S16 into out. Floats are scaled by 32768 and clipped.
void ConvertToS16(const uint8_t* const* planes, AVSampleFormat format, int channels, int samples,
                  int16_t* out);

// The reverse: interleaved S16 into `format` (planes as above, already allocated).
void ConvertFromS16(const int16_t* in, int channels, int samples, AVSampleFormat format,
                    uint8_t* const* planes);

}  // namespace vellasto

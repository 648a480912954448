// The volume step: 256 leaves the level unchanged, 512 doubles it.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace vellasto {

// v := (sample * volume + 128) >> 8 (arithmetic), clipped to 16 bits, in place.
void ApplyVolume(int16_t* samples, int64_t count, int volume);

// The same step on count values of `format` (one plane of a planar format, or all the
// interleaved values of a packed one): integer formats keep the rule above at their own
// width, floating-point ones are scaled by volume / 256 and clipped to full scale, as the
// 16-bit step clips.
void ApplyVolume(uint8_t* samples, AVSampleFormat format, int64_t count, int volume);

}  // namespace vellasto

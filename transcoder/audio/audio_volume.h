// The volume step on decoded interleaved S16 audio: 256 leaves it unchanged.
#pragma once

#include <cstdint>

namespace vellasto {

// v := (sample * volume + 128) >> 8 (arithmetic), clipped to 16 bits, in place.
void ApplyVolume(int16_t* samples, int64_t count, int volume);

}  // namespace vellasto

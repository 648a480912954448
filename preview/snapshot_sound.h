// The sound played after a snapshot is saved: a short camera-shutter click made here from
// filtered noise, so the program carries no recorded asset.
#pragma once

#include <cstdint>
#include <vector>

namespace vellasto {

constexpr int kSnapshotSoundRate = 22050;

// Mono 16-bit samples at kSnapshotSoundRate; the same every call.
std::vector<int16_t> SnapshotSound();

}  // namespace vellasto

#include "preview/snapshot_sound.h"

#include <algorithm>
#include <cmath>

namespace vellasto {
namespace {

// Two clicks (shutter opening and closing), each a burst of noise with a fast decay, low-
// passed so it sounds like a mechanism rather than hiss.
struct Burst {
    double startSeconds;
    double decaySeconds;
    double level;
};
constexpr Burst kBursts[] = {{0.000, 0.012, 0.9}, {0.060, 0.018, 0.7}};
constexpr double kLengthSeconds = 0.14;

}  // namespace

std::vector<int16_t> SnapshotSound() {
    const int count = static_cast<int>(kLengthSeconds * kSnapshotSoundRate);
    std::vector<int16_t> samples(static_cast<size_t>(count));
    uint32_t noise = 0x2545F491u;  // fixed seed: the sound is part of the program
    double smoothed = 0;
    for (int i = 0; i < count; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double white = static_cast<double>(noise) / 4294967295.0 * 2.0 - 1.0;
        smoothed += 0.35 * (white - smoothed);
        const double t = static_cast<double>(i) / kSnapshotSoundRate;
        double envelope = 0;
        for (const Burst& burst : kBursts)
            if (t >= burst.startSeconds)
                envelope += burst.level * std::exp(-(t - burst.startSeconds) / burst.decaySeconds);
        const double value = std::clamp(smoothed * envelope * 1.6, -1.0, 1.0);
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(value * 32000.0));
    }
    return samples;
}

}  // namespace vellasto

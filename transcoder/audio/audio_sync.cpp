/*
 * Compares a block's input time with the output clock plus the samples still queued, and picks one
 * correction. It keeps no state and changes nothing itself, so the caller must carry the decision
 * out. Lag is measured in encoder sample frames, then converted to decoder-side 16-bit bytes for
 * dropping or padding.
 */
#include "transcoder/audio/audio_sync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vellasto {

TAudioSyncDecision DecideAudioSync(const TAudioSyncInput& in) {
    TAudioSyncDecision d;
    const int encFrameBytes = 2 * in.encChannels;
    if (in.syncMethod == 0) {
        d.kind = TAudioSyncDecision::kSetClock;
        d.syncPts = static_cast<int64_t>(std::nearbyint(in.inputSeconds * in.encRate)) -
                    in.fifoBytes / encFrameBytes;
        return d;
    }
    d.delta = in.inputSeconds * in.encRate - static_cast<double>(in.syncPts) -
              static_cast<double>(in.fifoBytes) / encFrameBytes;
    // Truncating before multiplying by the frame size keeps whole frames: a lag of 1000 at 48000
    // Hz is 918 frames at 44100 Hz, or 3672 stereo bytes.
    int64_t byteDelta =
        static_cast<int64_t>(std::trunc(d.delta * in.decRate / in.encRate)) * 2 * in.decChannels;
    const double absDelta = std::fabs(d.delta);
    if (absDelta <= 50) return d;
    char text[160];
    if (in.isStart || absDelta > in.driftThreshold * in.encRate) {
        if (byteDelta < 0) {
            // At most the block itself can go: -6000 against a 4096-byte block drops 4096, and
            // clearIsStart stays false so the next block is still corrected as a start.
            byteDelta = std::max<int64_t>(byteDelta, -in.blockBytes);
            d.kind = TAudioSyncDecision::kDrop;
            d.bytes = static_cast<int>(-byteDelta);
            d.dropAll = d.bytes >= in.blockBytes;
            d.clearIsStart = !d.dropAll;
            std::snprintf(text, sizeof text, "discarding %lld audio samples",
                          static_cast<long long>(std::trunc(-d.delta)));
        } else {
            // Silence that would push the block past the limit is cut to the room left, and the
            // start flag stays set.
            if (byteDelta + in.blockBytes <= kMaxPaddedBlockBytes)
                d.clearIsStart = true;
            else
                byteDelta = std::max<int64_t>(0, kMaxPaddedBlockBytes - in.blockBytes);
            d.kind = TAudioSyncDecision::kPad;
            d.bytes = static_cast<int>(byteDelta);
            std::snprintf(text, sizeof text, "adding %lld audio samples of silence",
                          static_cast<long long>(std::trunc(d.delta)));
        }
        d.message = text;
        return d;
    }
    if (in.syncMethod > 1) {
        // syncMethod doubles as the largest stretch per decision: at 1000, a lag of 1800 gives
        // 1000.
        const int64_t comp = std::clamp<int64_t>(static_cast<int64_t>(std::trunc(d.delta)),
                                                 -in.syncMethod, in.syncMethod);
        d.kind = TAudioSyncDecision::kCompensate;
        d.compensation = static_cast<int>(comp);
        std::snprintf(text, sizeof text,
                      "compensating audio timestamp drift:%.2f compensation:%d in:%d", d.delta,
                      d.compensation, in.encRate);
        d.message = text;
    }
    return d;
}

}  // namespace vellasto

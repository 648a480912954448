#include "transcoder/video/video_sync.h"

#include <algorithm>
#include <cmath>

namespace vellasto {

namespace {

int64_t RoundHalfEven(double value) {
    return static_cast<int64_t>(std::nearbyint(value));
}

}  // namespace

TVideoSyncDecision DecideVideoSync(const TVideoSyncInput& in) {
    TVideoSyncDecision d;
    d.syncPts = in.syncPts;
    const double tb = in.timeBase;
    const bool timed = in.syncMethod > 0 || (in.syncMethod < 0 && tb > 0.001);
    if (!timed) {
        d.syncPts = RoundHalfEven(in.inputSeconds / tb);
        return d;
    }
    d.holdsToEnd = in.syncMethod != 2;
    d.lag = in.inputSeconds / tb - static_cast<double>(in.syncPts);
    if (std::fabs(d.lag) * tb > in.maxJumpSeconds) {
        // No gap between two pictures is that long: the timestamp is broken. The picture
        // takes the next frame, and later ones are timed from it.
        d.resync = true;
        d.resyncSeconds = static_cast<double>(in.syncPts) * tb - in.inputSeconds;
        d.lag = 0;
        return d;
    }
    // Source pictures closer together than the output's frames: the frame goes to the
    // picture nearest to it, so one that the next picture (due a picture later) is nearer
    // to gives way to it.
    const double pictureFrames = in.pictureSeconds / tb;
    const bool nextIsNearer = pictureFrames > 0 && pictureFrames < 1 && d.lag <= -pictureFrames / 2;
    if (d.lag < -1.1 || (nextIsNearer && in.syncMethod != 2)) {
        d.copies = 0;
    } else if (in.syncMethod == 2) {
        // The picture's own frame; one that rounds to a frame already written (pictures
        // closer together than a frame) takes the next one, as the muxer refuses a timestamp
        // that does not move on. It is then under 1.1 frames late, or dropped above.
        d.syncPts = std::max(RoundHalfEven(in.inputSeconds / tb), in.syncPts);
    } else if (d.lag > 0.5) {
        // The picture belongs to a later frame than the next one: the frames before it
        // still show the previous picture, or this one when there is none yet.
        const int64_t gap = RoundHalfEven(d.lag);
        if (in.havePrevious)
            d.previousCopies = gap;
        else
            d.copies += gap;
    }
    return d;
}

}  // namespace vellasto

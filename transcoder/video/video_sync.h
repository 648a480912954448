// The video timeline decision made for every decoded picture and output stream: how many
// output frames the picture gives, and how many copies of the previous picture fill the gap
// before it.
#pragma once

#include <cstdint>

namespace vellasto {

struct TVideoSyncInput {
    int syncMethod = -1;        // -1 automatic, 0 none, 1 constant rate, 2 variable rate
    double timeBase = 0;        // the encoder's time base in seconds
    double inputSeconds = 0;    // the picture's time from the start, resynchronisation included
    int64_t syncPts = 0;        // the next output frame
    bool havePrevious = false;  // a picture was output before, to fill a gap with
    double maxJumpSeconds = 0;  // a larger step of the timeline is a broken timestamp
    double pictureSeconds = 0;  // the source's picture duration, 0 when not known
};

struct TVideoSyncDecision {
    int64_t syncPts = 0;         // the output frame the first copy gets
    int64_t previousCopies = 0;  // copies of the previous picture before this one
    int64_t copies = 1;          // frames of this picture (0: dropped)
    bool resync = false;         // the picture's time was a broken one: it is output as if
                                 // on time, and inputSeconds is off by resyncSeconds
    double resyncSeconds = 0;    // add to later pictures' times to stay on this timeline
    double lag = 0;              // output frames the output lags behind the picture
    bool holdsToEnd = false;     // constant rate: the last picture lasts to its own end

    int64_t Frames() const { return previousCopies + copies; }
};

TVideoSyncDecision DecideVideoSync(const TVideoSyncInput& in);

}  // namespace vellasto

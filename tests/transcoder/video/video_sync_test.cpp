// The video timeline decision on known times.
#include "transcoder/video/video_sync.h"

#include <gtest/gtest.h>

namespace vellasto {
namespace {

TEST(VideoSyncDecision, OnKnownTimes) {
    constexpr double k25 = 0.04;
    struct Case {
        const char* name;
        int method;
        double tb, seconds;
        int64_t syncPts;
        bool havePrevious;
        int64_t previousCopies, copies, syncPtsAfter;
        bool resync, holdsToEnd;
        double pictureSeconds = 0;  // the source's picture duration
    };
    constexpr double k15 = 1.0 / 15;
    const Case cases[] = {
        // name, method, tb, time, next frame, previous | before, copies, next, resync, hold
        {"on time", -1, k25, 0.40, 10, true, 0, 1, 10, false, true},
        {"half a frame late stays", -1, k25, 0.42, 10, true, 0, 1, 10, false, true},
        {"two frames ahead: two of the previous first", -1, k25, 0.48, 10, true, 2, 1, 10, false,
         true},
        {"four frames ahead (5 fps into 25)", 1, k25, 0.56, 10, true, 4, 1, 10, false, true},
        {"first picture late: it fills the start itself", -1, k25, 0.08, 0, false, 0, 3, 0, false,
         true},
        {"one frame behind is kept", -1, k25, 0.36, 10, true, 0, 1, 10, false, true},
        {"more than 1.1 frames behind is dropped", -1, k25, 0.35, 10, true, 0, 0, 10, false, true},
        {"variable rate takes the picture's own frame", 2, k25, 0.56, 10, true, 0, 1, 14, false,
         false},
        {"no sync passes the time through", 0, k25, 0.56, 10, true, 0, 1, 14, false, false},
        {"microsecond time base: no sync", -1, 1e-6, 0.5, 7, true, 0, 1, 500000, false, false},
        {"broken far-future time: next frame", -1, k25, 2147483.647, 25, true, 0, 1, 25, true,
         true},
        {"broken far-past time: next frame", -1, k25, -5000.0, 25, true, 0, 1, 25, true, true},
        // 25 fps into 15: pictures 0.6 frames apart.
        {"the next picture is nearer: this one gives way", -1, k15, 0.16, 3, true, 0, 0, 3, false,
         true, 0.04},
        {"the picture due on the frame takes it", -1, k15, 0.20, 3, true, 0, 1, 3, false, true,
         0.04},
        {"early, but nearer than the next", -1, k15, 0.12, 2, true, 0, 1, 2, false, true, 0.04},
        // 29.97 fps into 15 with millisecond times: every other picture is half a frame off.
        {"half a frame early gives way", -1, k15, 0.033, 1, true, 0, 0, 1, false, true,
         1001.0 / 30000},
        {"variable rate keeps a picture on its own frame", 2, k15, 0.19, 3, true, 0, 1, 3, false,
         false, 0.04},
        // Pictures closer together than a frame: one that rounds to a frame already written
        // takes the next frame instead of repeating its timestamp.
        {"variable rate moves a picture off a written frame", 2, k15, 0.16, 3, true, 0, 1, 3, false,
         false, 0.04},
        {"variable rate: 1 ms after the last picture takes the next frame", 2, k15, 0.083, 2, true,
         0, 1, 2, false, false, 0.001},
        {"variable rate: over 1.1 frames behind is dropped", 2, k15, 0.05, 2, true, 0, 0, 2, false,
         false, 0.001},
        {"source slower than the output: one frame behind is kept", -1, k25, 0.36, 10, true, 0, 1,
         10, false, true, 0.0667},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVideoSyncInput in;
        in.syncMethod = c.method;
        in.timeBase = c.tb;
        in.inputSeconds = c.seconds;
        in.syncPts = c.syncPts;
        in.havePrevious = c.havePrevious;
        in.maxJumpSeconds = 70;
        in.pictureSeconds = c.pictureSeconds;
        const TVideoSyncDecision d = DecideVideoSync(in);
        EXPECT_EQ(d.previousCopies, c.previousCopies);
        EXPECT_EQ(d.copies, c.copies);
        EXPECT_EQ(d.syncPts, c.syncPtsAfter);
        EXPECT_EQ(d.resync, c.resync);
        EXPECT_EQ(d.holdsToEnd, c.holdsToEnd);
        if (d.resync) {
            // Later pictures are timed from this one.
            EXPECT_NEAR(c.seconds + d.resyncSeconds, static_cast<double>(c.syncPts) * c.tb, 1e-6);
        }
    }
}

}  // namespace
}  // namespace vellasto

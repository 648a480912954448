// The progress figures cross from the worker to the batch engine field for field, in the
// layout both ends have always used.
#include "worker/progress_wire.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vellasto::worker {
namespace {

TEST(ProgressWire, EveryFieldSurvivesTheTrip) {
    const ProgressFigures cases[] = {
        {0, 1234, 25, 61000, 3.5f, 412.25f, int64_t{5} << 33, 3600000},  // over 4 GiB written
        {2, -1, -1, 500, -1.0f, 128.0f, 8000, -1},  // sound only, length unknown
        {-1, 0, 0, 0, 0.0f, 0.0f, 0, 0},
    };
    for (const ProgressFigures& want : cases) {
        WireWriter writer(11);
        PutProgress(writer, want);
        WireReader reader(writer.Data());
        const ProgressFigures got = GetProgress(reader);
        ASSERT_TRUE(reader.Ok());
        EXPECT_EQ(got.Index, want.Index);
        EXPECT_EQ(got.FrameNumber, want.FrameNumber);
        EXPECT_EQ(got.FPS, want.FPS);
        EXPECT_EQ(got.CurrentDuration, want.CurrentDuration);
        EXPECT_EQ(got.Quality, want.Quality);
        EXPECT_EQ(got.BitRate, want.BitRate);
        EXPECT_EQ(got.CurrentSize, want.CurrentSize);
        EXPECT_EQ(got.TotalOutputDuration, want.TotalOutputDuration);
    }
}

TEST(ProgressWire, TheLayoutIsTheOneBothEndsRead) {
    const ProgressFigures figures{3, 10, 25, 750, 2.0f, 300.0f, 1000, 3000};
    WireWriter written(11);
    PutProgress(written, figures);
    WireWriter expected(11);
    expected.PutI32(3);
    expected.PutI32(10);
    expected.PutI32(25);
    expected.PutI32(750);
    expected.PutF32(2.0f);
    expected.PutF32(300.0f);
    expected.PutI64(1000);
    expected.PutI32(3000);
    EXPECT_EQ(written.Data(), expected.Data());
}

}  // namespace
}  // namespace vellasto::worker

// A probe's facts come back from the probe server as they were read, and a cut message is
// refused rather than read as zeros.
#include <gtest/gtest.h>

#include <string>

#include "worker/probe_facts.h"

namespace vellasto::worker {
namespace {

// Neighbouring fields of one type get different values, such as 3 streams but 2 of video, so an
// exchange of two fields is seen. The duration, 5 x 2^40, does not fit in 32 bits and would expose
// a narrower field.
ProbeFacts Distinct() {
    ProbeFacts facts;
    facts.Loaded = true;
    facts.Error = "no error\nsecond line";
    facts.Streams = 3;
    facts.VideoStreams = 2;
    facts.Width = 176;
    facts.Height = 144;
    facts.FrameRateNum = 30000;
    facts.FrameRateDen = 1001;
    facts.DisplayAspect = 1.2222f;
    facts.Duration = int64_t{5} << 40;
    return facts;
}

TEST(ProbeFactsWire, EveryFieldSurvivesTheTrip) {
    WireWriter writer(1);
    PutProbeFacts(writer, Distinct());
    WireReader reader(writer.Data());
    const ProbeFacts got = GetProbeFacts(reader);
    // Checked before the fields, since comparing them means little once the reader has run out of
    // data.
    ASSERT_TRUE(reader.Ok());
    const ProbeFacts want = Distinct();
    EXPECT_EQ(got.Loaded, want.Loaded);
    EXPECT_EQ(got.Error, want.Error);
    EXPECT_EQ(got.Streams, want.Streams);
    EXPECT_EQ(got.VideoStreams, want.VideoStreams);
    EXPECT_EQ(got.Width, want.Width);
    EXPECT_EQ(got.Height, want.Height);
    EXPECT_EQ(got.FrameRateNum, want.FrameRateNum);
    EXPECT_EQ(got.FrameRateDen, want.FrameRateDen);
    // Exact equality is right for this float: it is only carried across, not computed again.
    EXPECT_EQ(got.DisplayAspect, want.DisplayAspect);
    EXPECT_EQ(got.Duration, want.Duration);
}

TEST(ProbeFactsWire, ACutMessageIsRefused) {
    WireWriter writer(1);
    PutProbeFacts(writer, Distinct());
    // Drops the last byte alone, so the reader must notice the shortage at the very end.
    const std::string cut = writer.Data().substr(0, writer.Data().size() - 1);
    WireReader reader(cut);
    (void)GetProbeFacts(reader);
    EXPECT_FALSE(reader.Ok());
}

}  // namespace
}  // namespace vellasto::worker

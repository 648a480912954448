// The batch in words: which file, and the time left once it can be estimated.
#include "app/core/batch_overview.h"

#include <gtest/gtest.h>

namespace vellasto {
namespace {

TEST(BatchOverviewTest, FileTexts) {
    struct Case {
        BatchPosition Position;
        std::string Text;
    };
    const Case cases[] = {
        {{0, 0, 0, 0.0}, ""},
        {{500, 2, 1, 0.0}, "File 3 of 500"},
        {{500, 2, 0, 0.0}, "File 3 of 500"},  // between two rows
        {{500, 2, 3, 0.0}, "Files 3\u20135 of 500"},
        {{4, 3, 2, 0.0}, "File 4 of 4"},  // never past the last file
        {{4, 4, 0, 1.0}, "File 4 of 4"},
    };
    for (const Case& c : cases) EXPECT_EQ(BatchOverview::FileText(c.Position), c.Text) << c.Text;
}

TEST(BatchOverviewTest, TimeLeftTexts) {
    struct Case {
        double Seconds;
        std::string Text;
    };
    const Case cases[] = {
        {-1.0, ""},
        {0.0, "less than a minute left"},
        {29.0, "less than a minute left"},
        {30.0, "about 1 min left"},
        {59.0 * 60, "about 59 min left"},
        {60.0 * 60, "about 1 h 00 min left"},
        {125.0 * 60, "about 2 h 05 min left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchOverview::TimeLeftText(c.Seconds), c.Text) << c.Seconds;
}

TEST(BatchOverviewTest, EstimatesFromTheRateSoFarAndSaysNothingBeforeItCan) {
    BatchOverview overview;
    overview.Start(100.0);
    const BatchPosition quarter{4, 1, 1, 0.25};
    // Too little time, then too little done: no estimate.
    EXPECT_LT(overview.SecondsLeft(quarter, 103.0), 0.0);
    EXPECT_LT(overview.SecondsLeft({400, 1, 1, 0.01}, 200.0), 0.0);
    EXPECT_EQ(overview.Text({400, 1, 1, 0.01}, 200.0), "File 2 of 400");
    // A quarter in 60 s: three quarters in 180 s.
    EXPECT_DOUBLE_EQ(overview.SecondsLeft(quarter, 160.0), 180.0);
    EXPECT_EQ(overview.Text(quarter, 160.0), "File 2 of 4 \u2014 about 3 min left");
    // A pause of 1000 s does not count: the rate is that of the time spent converting.
    overview.Pause(160.0);
    EXPECT_TRUE(overview.Paused());
    EXPECT_EQ(overview.Text(quarter, 500.0), "Paused \u2014 File 2 of 4");
    overview.Resume(1160.0);
    EXPECT_DOUBLE_EQ(overview.SecondsLeft({4, 2, 0, 0.5}, 1280.0), 180.0);
    // A new batch forgets the old one's pauses.
    overview.Start(2000.0);
    EXPECT_DOUBLE_EQ(overview.SecondsLeft({2, 1, 0, 0.5}, 2010.0), 10.0);
}

}  // namespace
}  // namespace vellasto

// The sentence at the end of a batch, from the rows' final statuses.
#include "app/core/batch_summary.h"

#include <gtest/gtest.h>

#include <vector>

namespace vellasto {
namespace {

struct SummaryCase {
    std::vector<std::string> Statuses;
    std::string Text;
};

TEST(BatchSummaryTest, SaysWhatBecameOfTheRows) {
    const SummaryCase cases[] = {
        {{}, "All Conversions Completed"},
        {{"Done", "Done"}, "All Conversions Completed"},
        {{"Done", "Skip"}, "All Conversions Completed"},
        {{"Fail", "Fail"}, "0 of 2 files converted, 2 failed"},
        {{"Fail"}, "0 of 1 file converted, 1 failed"},
        {{"Done", "Fail", "Done", "Done", "Skip", "Done", "Fail"},
         "5 of 7 files converted, 2 failed"},
        {{"Done", "Abort"}, "1 of 2 files converted, 1 stopped"},
        // Texts that are no final status do not count.
        {{"Done", "Loading", "50%", ""}, "All Conversions Completed"},
    };
    for (const SummaryCase& c : cases) {
        BatchTally tally;
        for (const std::string& status : c.Statuses) tally.Count(status);
        EXPECT_EQ(BatchSummaryText(tally), c.Text) << c.Text;
    }
}

}  // namespace
}  // namespace vellasto

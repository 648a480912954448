// What a batch did with its rows, and the sentence that tells it at the end of the batch, in
// the window and on the command line alike.
#pragma once

#include <string>

namespace vellasto {

struct BatchTally {
    int Converted = 0;
    int Skipped = 0;  // had a complete output already
    int Failed = 0;
    int Aborted = 0;

    // Counts a row's final status ("Done", "Skip", "Fail", "Abort"; others are ignored).
    void Count(const std::string& status);
    int Total() const { return Converted + Skipped + Failed + Aborted; }
};

// "All Conversions Completed" when no row failed, otherwise "5 of 7 files converted, 2
// failed". A skipped row has its complete output and counts as converted.
std::string BatchSummaryText(const BatchTally& tally);

}  // namespace vellasto

/*
 * Sorts final row statuses into four counters and turns the finished tally into the closing
 * sentence.
 */
#include "app/core/batch_summary.h"

#include "app/core/batch_driver.h"
#include "app/core/list_texts.h"

namespace vellasto {

void BatchTally::Count(const std::string& status) {
    if (status == kStatusDone)
        ++Converted;
    else if (status == kStatusSkip)
        ++Skipped;
    else if (status == kStatusFail)
        ++Failed;
    else if (status == kStatusAbort)
        ++Aborted;
}

std::string BatchSummaryText(const BatchTally& tally) {
    // Stopped rows block this shortcut just as failed ones do, while a tally with no rows takes
    // it.
    if (tally.Failed == 0 && tally.Aborted == 0) return kMsgAllCompleted;
    const int total = tally.Total();
    // One stopped row alone gives "0 of 1 file converted, 1 stopped".
    std::string text = std::to_string(tally.Converted + tally.Skipped) + " of " +
                       std::to_string(total) + (total == 1 ? " file" : " files") + " converted";
    if (tally.Failed > 0) text += ", " + std::to_string(tally.Failed) + " failed";
    if (tally.Aborted > 0) text += ", " + std::to_string(tally.Aborted) + " stopped";
    return text;
}

}  // namespace vellasto

// The batch as a whole, in words: which file of how many is being converted, and the time
// left, estimated from the progress so far. Time is passed in (seconds on a steady clock),
// so the estimate can be checked without waiting.
#pragma once

#include <string>

namespace vellasto {

// Where a batch stands, as the driver knows it.
struct BatchPosition {
    int Files = 0;          // rows the batch converts
    int Ended = 0;          // rows that have ended (done, skipped, failed, stopped)
    int Running = 0;        // rows converting now
    double Fraction = 0.0;  // 0..1 of the whole batch, the running rows' share included
};

class BatchOverview {
public:
    // A new batch starts at `now`.
    void Start(double now);
    // Time while paused does not count as time spent converting.
    void Pause(double now);
    void Resume(double now);
    bool Paused() const { return pausedAt_ >= 0.0; }

    // Seconds left for the batch at `now`; negative while it cannot be estimated yet (too
    // little done, too little time passed, or paused before any estimate).
    double SecondsLeft(const BatchPosition& position, double now) const;

    // "File 3 of 500", "Files 3–5 of 500" with several running, "" without files.
    static std::string FileText(const BatchPosition& position);
    // "about 2 h 05 min left", "about 4 min left", "less than a minute left"; "" when
    // `seconds` is negative.
    static std::string TimeLeftText(double seconds);
    // Both, joined ("File 3 of 500 — about 4 min left"), and "Paused" in front when paused.
    std::string Text(const BatchPosition& position, double now) const;

private:
    double ActiveSeconds(double now) const;

    double started_ = 0.0;
    double pausedTotal_ = 0.0;
    double pausedAt_ = -1.0;
};

// An estimate is given once this share of the batch is done and this much time has passed.
inline constexpr double kEstimateMinFraction = 0.02;
inline constexpr double kEstimateMinSeconds = 5.0;

}  // namespace vellasto

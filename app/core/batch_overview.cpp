/*
 * Turns a batch's position and the caller's clock readings into a status text. Start comes first,
 * as it sets the moment time is counted from; Pause and Resume then take held time out. Text joins
 * the file part with the time left, extrapolated from active time and the fraction done.
 */
#include "app/core/batch_overview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vellasto {

void BatchOverview::Start(double now) {
    started_ = now;
    pausedTotal_ = 0.0;
    pausedAt_ = -1.0;
}

void BatchOverview::Pause(double now) {
    // A repeated Pause keeps the first moment, so no held time is lost.
    if (!Paused()) pausedAt_ = now;
}

void BatchOverview::Resume(double now) {
    if (!Paused()) return;
    pausedTotal_ += std::max(0.0, now - pausedAt_);
    pausedAt_ = -1.0;
}

double BatchOverview::ActiveSeconds(double now) const {
    // An open pause is not yet in pausedTotal_, so time stands still at pausedAt_.
    const double end = Paused() ? pausedAt_ : now;
    return std::max(0.0, end - started_ - pausedTotal_);
}

double BatchOverview::SecondsLeft(const BatchPosition& position, double now) const {
    const double fraction = std::clamp(position.Fraction, 0.0, 1.0);
    const double spent = ActiveSeconds(now);
    // The minimum fraction also keeps the division below away from zero. With 60 s spent at 0.25,
    // the result is 180 s.
    if (position.Files <= 0 || fraction < kEstimateMinFraction || spent < kEstimateMinSeconds)
        return -1.0;
    // The rate so far, over the whole batch: files of other lengths even out as it goes.
    return spent / fraction * (1.0 - fraction);
}

std::string BatchOverview::FileText(const BatchPosition& position) {
    if (position.Files <= 0) return {};
    // Capped so that a batch with 5 of 5 ended shows file 5, not 6.
    const int first = std::min(position.Ended + 1, position.Files);
    const int last = std::min(position.Ended + std::max(position.Running, 1), position.Files);
    const std::string of = " of " + std::to_string(position.Files);
    if (last > first)
        return "Files " + std::to_string(first) + "\u2013" + std::to_string(last) + of;
    return "File " + std::to_string(first) + of;
}

std::string BatchOverview::TimeLeftText(double seconds) {
    if (seconds < 0.0 || !std::isfinite(seconds)) return {};
    // Rounded before hours are split off: 3570 s becomes 60 minutes, shown as 1 h 00 min.
    const long minutes = std::lround(seconds / 60.0);
    if (minutes < 1) return "less than a minute left";
    if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
    char text[48];
    std::snprintf(text, sizeof text, "about %ld h %02ld min left", minutes / 60, minutes % 60);
    return text;
}

std::string BatchOverview::Text(const BatchPosition& position, double now) const {
    std::string text = FileText(position);
    if (text.empty()) return text;
    if (Paused()) return "Paused \u2014 " + text;
    const std::string left = TimeLeftText(SecondsLeft(position, now));
    if (!left.empty()) text += " \u2014 " + left;
    return text;
}

}  // namespace vellasto

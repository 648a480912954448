/*
 * Turns durations, frame sizes and frame rates into short column texts, and turns a size text back
 * into an aspect ratio. Values to be rounded are scaled by a power of ten, passed through
 * RoundHalfEven, scaled back and printed by ShortestDecimal. Unusable input raises no error: it
 * becomes a placeholder, a fallback ratio or, from ShortestDecimal, an empty string that its
 * callers here replace.
 */
#include "app/core/list_texts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/core/file_names.h"

namespace vellasto {

double RoundHalfEven(double value) {
    // nearbyint follows the rounding mode, which the program leaves at round-to-nearest-even.
    return std::nearbyint(value);
}

std::string ShortestDecimal(double value) {
    if (!std::isfinite(value)) return {};
    if (value == 0.0) value = 0.0;  // no "-0"
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double. It
    // adds no terminating null, so the string ends at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatDuration(int64_t seconds, const std::string& separator) {
    if (seconds < 0) return kDurationUnknown;
    const int64_t minutes = seconds / 60;
    const int64_t hours = minutes / 60;
    char buffer[64];
    // Hours are not wrapped into days. For 3725, minutes is 62 and hours 1, so the parts are 1, 62
    // % 60 = 2 and 3725 - 3720 = 5.
    std::snprintf(buffer, sizeof buffer, "%02lld%s%02lld%s%02lld", static_cast<long long>(hours),
                  separator.c_str(), static_cast<long long>(minutes % 60), separator.c_str(),
                  static_cast<long long>(seconds - 60 * minutes));
    return buffer;
}

std::string VideoSizeText(bool hasVideo, int width, int height) {
    if (!hasVideo) return kBlank;
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string FrameRateText(bool hasVideo, int num, int den) {
    if (!hasVideo || den == 0) return kBlank;
    const double rate = static_cast<double>(num) / static_cast<double>(den);
    const std::string text = ShortestDecimal(RoundHalfEven(rate * 100.0) / 100.0);
    return text.empty() ? kBlank : text;
}

std::string DurationText(int64_t durationUs) {
    // Integer division truncates towards zero, as the column wants.
    const int64_t seconds = durationUs / 1000000;
    return seconds < 0 ? std::string(kDurationUnknown) : FormatDuration(seconds, ":");
}

namespace {

// Reads a whole text as a real number (blanks around it allowed).
bool ReadNumber(const std::string& text, double* value) {
    const std::string trimmed = TrimText(text);
    if (trimmed.empty()) return false;
    const char* begin = trimmed.c_str();
    char* end = nullptr;
    *value = std::strtod(begin, &end);
    // strtod stops at the first character it cannot use, so the end check refuses "640abc";
    // isfinite refuses "inf", "nan" and overflow.
    return end == begin + trimmed.size() && std::isfinite(*value);
}

}  // namespace

std::string AspectRatioFromVideoSize(const std::string& videoSize) {
    const std::string kFallback = "1.3333";
    std::string text = TrimText(videoSize);
    if (text.empty()) text = "640x480";
    const auto x = text.find('x');
    if (x == std::string::npos) return kFallback;
    double width = 0;
    double height = 0;
    if (!ReadNumber(text.substr(0, x), &width) || !ReadNumber(text.substr(x + 1), &height) ||
        height == 0)
        return kFallback;
    // 640/480 scales to 13333.33, rounds to 13333 and becomes 1.3333; an overflowing quotient
    // gives an empty text and so the fallback.
    const std::string ratio = ShortestDecimal(RoundHalfEven(width / height * 10000.0) / 10000.0);
    return ratio.empty() ? kFallback : ratio;
}

}  // namespace vellasto

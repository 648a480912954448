/*
 * Turns a text of millisecond ranges into microsecond ranges ordered by stop. The parser cuts the
 * text at commas and each entry at its first dash, then passes both sides through the number
 * reader and the unit conversion. Bad numbers raise no error: they become -1000 microseconds,
 * which drops the entry when it is the stop and leaves a start before zero otherwise.
 */
#include "engine/hook_time_ranges.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace vellasto {

std::string TrimControl(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

int64_t TextToInt64Def(const std::string& text, int64_t fallback) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (!digits.empty() && digits[0] == '$') {
        base = 16;
        digits.remove_prefix(1);
    } else if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // Nothing left after the sign or the hexadecimal mark, or a second sign as in "--5", means the
    // text is not a number.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') return fallback;
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc{} || end != digits.data() + digits.size()) return fallback;
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    // A negative number may be one larger in magnitude, 2^63; subtracting it from an unsigned 0
    // avoids signed overflow.
    if (magnitude > kMax + (negative ? 1 : 0)) return fallback;
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

namespace {
// Milliseconds to microseconds; values that would not fit read as "not a number".
int64_t MsToUs(int64_t ms) {
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000;
    // Equals what the parser's fallback of -1 ms converts to, so both failures look alike there.
    if (ms > kLimit || ms < -kLimit) return -1000;
    return ms * 1000;
}
}  // namespace

std::vector<THookRange> ParseHookTimeRangeText(const std::string& input) {
    std::string text = TrimControl(input);
    std::vector<THookRange> ranges;
    ranges.reserve(std::count(text.begin(), text.end(), ',') + 1);
    while (!text.empty()) {
        std::string entry;
        const size_t comma = text.find(',');
        if (comma == std::string::npos) {
            entry = text;
            text.clear();
        } else {
            entry = text.substr(0, comma);
            text.erase(0, comma + 1);
        }
        entry = TrimControl(entry);
        const size_t dash = entry.find('-');
        // Without a dash, substr takes the whole entry as the start. "-5" has its dash at 0, so
        // its start is empty and reads as -1.
        const int64_t start = MsToUs(TextToInt64Def(TrimControl(entry.substr(0, dash)), -1));
        const int64_t stop = dash == std::string::npos
                                 ? -1000
                                 : MsToUs(TextToInt64Def(TrimControl(entry.substr(dash + 1)), -1));
        // "0-5000" gives {0, 5000000}; "7" has a stop of -1000 and is dropped.
        if (stop >= start && stop >= 0) ranges.push_back({start, stop});
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const THookRange& a, const THookRange& b) { return a.Stop < b.Stop; });
    return ranges;
}

}  // namespace vellasto

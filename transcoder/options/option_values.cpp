/*
 * Converts option text to numbers strictly: the entire text, apart from surrounding blanks, must
 * form one number in range. ParseWhole and ParseNumber do the work and return an empty optional on
 * failure; the public functions differ in what they make of that, either an FFMpegException
 * quoting the text or the caller's fallback. The digits are read by std::from_chars, which ignores
 * the locale.
 */
#include "transcoder/options/option_values.h"

#include <charconv>
#include <limits>
#include <optional>

#include "transcoder/custom_ffmpeg.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The result is a view into the caller's characters and must not outlive them. Text of blanks
// alone becomes empty, which both parsers reject.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Reads a whole number within [minimum, maximum]; hexadecimal values may use the full
// unsigned width of the type and wrap (so "$FFFFFFFF" is -1 for 32 bits).
std::optional<int64_t> ParseWhole(std::string_view text, int bits) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The prefix is removed because from_chars does not accept one. A bare "0x" is too short to
    // count as hexadecimal and then fails on the x.
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The end test rejects trailing characters: "12abc" stops at the a. Overflow of 64 bits and a
    // second sign, as in "--5", show up in error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;

    // Shifting by 64 would be undefined, hence the separate case. For 32 bits the limits are
    // 4294967295 and 2147483647.
    const uint64_t unsignedMax =
        bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
    const uint64_t signedMax = unsignedMax >> 1;
    if (base == 16) {
        if (magnitude > unsignedMax) return std::nullopt;
        int64_t value =
            bits == 64
                ? static_cast<int64_t>(magnitude)
                : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(magnitude)));
        return negative ? -value : value;
    }
    // The negative side reaches one further: -2147483648 is valid for 32 bits. The lowest value is
    // returned directly because in 64 bits its magnitude does not fit an int64_t.
    if (negative) {
        if (magnitude > signedMax + 1) return std::nullopt;
        return magnitude == signedMax + 1
                   ? (bits == 64 ? std::numeric_limits<int64_t>::min()
                                 : int64_t{std::numeric_limits<int32_t>::min()})
                   : -static_cast<int64_t>(magnitude);
    }
    if (magnitude > signedMax) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars accepts a minus of its own, so without this test "--5" would be read as 5.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

int ReadIntegerValue(const std::string& text) {
    const auto value = ParseWhole(text, 32);
    if (!value)
        throw FFMpegException(FormatText("'%s' is not a valid integer value", text.c_str()));
    return static_cast<int>(*value);
}

int64_t ReadInt64Value(const std::string& text) {
    const auto value = ParseWhole(text, 64);
    if (!value)
        throw FFMpegException(FormatText("'%s' is not a valid integer value", text.c_str()));
    return *value;
}

double ReadNumberValue(const std::string& text) {
    const auto value = ParseNumber(text);
    if (!value)
        throw FFMpegException(FormatText("'%s' is not a valid floating point value", text.c_str()));
    return *value;
}

int ReadIntegerOr(const std::string& text, int fallback) {
    const auto value = ParseWhole(text, 32);
    // Empty, malformed and out-of-range text all give the fallback, with no way to tell them
    // apart.
    return value ? static_cast<int>(*value) : fallback;
}

double ReadNumberOr(const std::string& text, double fallback) {
    const auto value = ParseNumber(text);
    return value ? *value : fallback;
}

}  // namespace vellasto

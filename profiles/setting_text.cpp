/*
 * Turns the item texts of the settings combos into numbers, sizes and rates. Items such as "128
 * Kbps" are first cut at a blank and then parsed strictly, so a malformed number raises an error
 * instead of giving a partial value.
 */
#include "profiles/setting_text.h"

#include <charconv>

#include "profiles/profile_conversion_error.h"

namespace vellasto {

std::string_view LeadingNumber(std::string_view text) {
    const std::size_t blank = text.find(' ');
    return blank == std::string_view::npos ? std::string_view() : text.substr(0, blank);
}

int32_t ReadDecimalInteger(std::string_view text) {
    std::string_view digits = text;
    // from_chars takes a minus sign but not a plus sign.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        // Without this check "+-5" would lose its plus sign and be read as -5.
        if (!digits.empty() && digits.front() == '-') {
            throw ProfileConversionError(text);
        }
    }
    int32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [last, error] = std::from_chars(digits.data(), end, value, 10);
    // "29.97" stops at the point and 2147483648 overflows; both throw.
    if (digits.empty() || error != std::errc() || last != end) {
        throw ProfileConversionError(text);
    }
    return value;
}

std::string_view TrimText(std::string_view text) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative and being
    // trimmed.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string NormalizeVideoSize(std::string_view text) {
    const std::size_t bracket = text.find('(');
    if (bracket != std::string_view::npos) {
        text = text.substr(0, bracket);
    }
    std::string size;
    for (char c : text) {
        if (c != ' ') {
            size += c;
        }
    }
    return size;
}

std::string FrameRateText(std::string_view text) {
    // "Auto" has no blank, so LeadingNumber would return empty text for it.
    if (LowerCase(TrimText(text)) == "auto") {
        return "25";
    }
    return std::string(LeadingNumber(text));
}

}  // namespace vellasto

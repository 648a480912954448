/*
 * Decodes UTF-8 strictly, one sequence at a time, and builds a check and two repairs on that one
 * decoder. SequenceLength judges the bytes at a position, and the three public functions walk the
 * text with it, moving on by the length it returns. A result of 0 ends the check at once, while
 * the two repairs rewrite that single byte and try again at the next.
 */
#include "cli/utf8_text.h"

#include <cstdio>

namespace vellasto::cli {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed sequence at `pos`, or 0.
size_t SequenceLength(std::string_view text, size_t pos) {
    // Plain char may be signed, in which case a byte such as 0xC2 would compare as negative and
    // fail the range tests below.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only encode values below U+0080, which would
    // be overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Catches a sequence cut off by the end of the text, and keeps the reads below in bounds.
    if (pos + length > text.size()) return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = SequenceLength(text, pos);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string ReplaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = SequenceLength(text, pos);
        if (length == 0) {
            out += kReplacement;
            // Only one byte is skipped, so the bytes E2 82 41 give two replacement characters and
            // then "A".
            ++pos;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

std::string TerminalText(std::string_view text) {
    const auto escaped = [](unsigned char c) {
        switch (c) {
            case '\n':
                return std::string("\\n");
            case '\r':
                return std::string("\\r");
            case '\t':
                return std::string("\\t");
            default:
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
                return std::string(buffer);
        }
    };
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = SequenceLength(text, pos);
        const auto lead = static_cast<unsigned char>(text[pos]);
        if (length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7f))) {
            out += escaped(lead);
            ++pos;
        } else if (length == 2 && lead == 0xC2 &&
                   static_cast<unsigned char>(text[pos + 1]) < 0xA0) {
            out += "\\u00";  // U+0080..U+009F: C1 controls, CSI among them
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(text[pos + 1]));
            out += buffer;
            pos += 2;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

}  // namespace vellasto::cli

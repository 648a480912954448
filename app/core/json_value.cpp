/*
 * Builds, reads and writes JSON trees. ParseJson runs a recursive-descent Reader with one position
 * that moves forward through the text: the method for each kind of value starts at its first
 * character and leaves the position just after it. The first error gives nullopt, which passes
 * straight up and discards the whole result. WriteJson and WriteJsonLine share one recursive
 * writer and differ in the indent they pass. Numbers stay text from reading to writing, so their
 * digits are not altered.
 */
#include "app/core/json_value.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vellasto {

JsonValue JsonValue::MakeBoolean(bool value) {
    JsonValue v;
    v.kind_ = Kind::Boolean;
    v.boolean_ = value;
    return v;
}

// The text is taken unchecked and later written out verbatim, so a caller must pass a valid JSON
// number.
JsonValue JsonValue::MakeNumberText(std::string text) {
    JsonValue v;
    v.kind_ = Kind::Number;
    v.text_ = std::move(text);
    return v;
}

JsonValue JsonValue::MakeInteger(long long value) {
    return MakeNumberText(std::to_string(value));
}

JsonValue JsonValue::MakeString(std::string value) {
    JsonValue v;
    v.kind_ = Kind::String;
    v.text_ = std::move(value);
    return v;
}

JsonValue JsonValue::MakeArray() {
    JsonValue v;
    v.kind_ = Kind::Array;
    return v;
}

JsonValue JsonValue::MakeObject() {
    JsonValue v;
    v.kind_ = Kind::Object;
    return v;
}

// A fraction or exponent is refused even when the value is whole: "1.0" and "1e3" give nullopt,
// while "-12" gives -12.
std::optional<long long> JsonValue::IntegerValue() const {
    if (kind_ != Kind::Number || text_.find_first_of(".eE") != std::string::npos)
        return std::nullopt;
    // strtoll reports overflow through errno but does not clear it on success, so an old ERANGE
    // would spoil a good result. 9223372036854775808 is one too large for a 64-bit long long and
    // gives nullopt.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text_.c_str(), &end, 10);
    if (errno == ERANGE || end == text_.c_str() || *end != '\0') return std::nullopt;
    return value;
}

// The result points into this object, so it can be used only while the object lives and its
// members stay unchanged. Null means that no member has the name.
const JsonValue* JsonValue::Find(std::string_view name) const {
    for (const auto& member : members_) {
        if (member.first == name) return &member.second;
    }
    return nullptr;
}

// Replacing in place keeps names unique and in their first order: parsing {"a":1,"b":2,"a":3}
// leaves a as 3, followed by b as 2.
void JsonValue::Set(std::string name, JsonValue value) {
    for (auto& member : members_) {
        if (member.first == name) {
            member.second = std::move(value);
            return;
        }
    }
    members_.emplace_back(std::move(name), std::move(value));
}

namespace {

// Bounds the recursion, so that deeply nested input ends in nullopt instead of using up the stack.
// A value inside 64 containers is still read, one inside 65 is not.
constexpr int kMaxDepth = 64;

// Works on a view, so the caller's text must outlive the Reader. pos_ does not go past the end of
// the text, which Literal relies on, as substr throws for a start beyond it.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document() {
        auto value = Value(0);
        SkipBlanks();
        // Only blanks may follow the value. "1 2" fails here, and so does "01", because Number
        // stops after a leading zero and leaves the 1 unread.
        if (!value || pos_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    bool Literal(std::string_view word) {
        // Compares a prefix only: "truex" matches "true" here and fails later, when the caller
        // meets the x.
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    std::optional<JsonValue> Value(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        SkipBlanks();
        if (pos_ >= text_.size()) return std::nullopt;
        const char c = text_[pos_];
        if (c == '{') return Object(depth);
        if (c == '[') return Array(depth);
        if (c == '"') {
            auto s = String();
            if (!s) return std::nullopt;
            return JsonValue::MakeString(std::move(*s));
        }
        if (Literal("true")) return JsonValue::MakeBoolean(true);
        if (Literal("false")) return JsonValue::MakeBoolean(false);
        if (Literal("null")) return JsonValue();
        // Whatever is left must be a number, so a stray character fails there. This is also how
        // "[1,]" is refused: after the comma, Number meets "]" and finds no digit.
        return Number();
    }

    std::optional<JsonValue> Object(int depth) {
        ++pos_;  // '{'
        JsonValue object = JsonValue::MakeObject();
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return object;
        }
        for (;;) {
            SkipBlanks();
            // A name must follow a comma too, so {"a":1,} fails here.
            if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
            auto name = String();
            if (!name) return std::nullopt;
            SkipBlanks();
            if (pos_ >= text_.size() || text_[pos_] != ':') return std::nullopt;
            ++pos_;
            auto value = Value(depth + 1);
            if (!value) return std::nullopt;
            object.Set(std::move(*name), std::move(*value));
            SkipBlanks();
            if (pos_ >= text_.size()) return std::nullopt;
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] != '}') return std::nullopt;
            ++pos_;
            return object;
        }
    }

    std::optional<JsonValue> Array(int depth) {
        ++pos_;  // '['
        JsonValue array = JsonValue::MakeArray();
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return array;
        }
        for (;;) {
            auto value = Value(depth + 1);
            if (!value) return std::nullopt;
            array.Elements().push_back(std::move(*value));
            SkipBlanks();
            if (pos_ >= text_.size()) return std::nullopt;
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] != ']') return std::nullopt;
            ++pos_;
            return array;
        }
    }

    // False means that not one digit was found, which is how Number refuses "-", "1." and "1e".
    bool Digits() {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        return pos_ > start;
    }

    std::optional<JsonValue> Number() {
        const size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
        } else if (!Digits()) {
            return std::nullopt;
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!Digits()) return std::nullopt;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!Digits()) return std::nullopt;
        }
        return JsonValue::MakeNumberText(std::string(text_.substr(start, pos_ - start)));
    }

    std::optional<unsigned> Hex4() {
        if (pos_ + 4 > text_.size()) return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    // The first byte carries the length mark and the top bits, each later byte six more bits:
    // 0x20AC becomes E2 82 AC. String hands over no lone surrogate and nothing above 0x10FFFF, so
    // four bytes are enough.
    static void AppendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::optional<std::string> String() {
        ++pos_;  // opening quote
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return out;
            // JSON allows control characters in a string only as escapes. The cast keeps bytes
            // from 0x80 up, negative where char is signed, out of this test; they are copied
            // unchanged.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto high = Hex4();
                    if (!high) return std::nullopt;
                    uint32_t cp = *high;
                    // A character above 0xFFFF is written as two escapes that hold ten bits each.
                    // For D83D and DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600. A high half
                    // without its low half is an error.
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (!Literal("\\u")) return std::nullopt;
                        auto low = Hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        // A low half with no high half before it encodes no character.
                        return std::nullopt;
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// Escapes the quote, the backslash and bytes below 0x20. Other bytes, "/" and UTF-8 among them,
// are written as they are, and String reads the result back to the same text.
void WriteString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// A negative indent writes everything on one line.
void WriteValue(std::string& out, const JsonValue& value, int indent) {
    // In the indented form, indent is that of the line holding the opening bracket: elements go
    // two spaces deeper and the closing bracket returns to it. An array holding 1 at indent 2 puts
    // the 1 after four spaces and "]" after two.
    const bool compact = indent < 0;
    const std::string pad(compact ? 0 : static_cast<size_t>(indent + 2), ' ');
    const std::string close = compact ? "" : "\n" + std::string(static_cast<size_t>(indent), ' ');
    const int inner = compact ? -1 : indent + 2;
    switch (value.GetKind()) {
        case JsonValue::Kind::Null:
            out += "null";
            break;
        case JsonValue::Kind::Boolean:
            out += value.BooleanValue() ? "true" : "false";
            break;
        case JsonValue::Kind::Number:
            out += value.Text();
            break;
        case JsonValue::Kind::String:
            WriteString(out, value.Text());
            break;
        case JsonValue::Kind::Array: {
            // Handled apart, as the indented form would otherwise put the closing bracket on a
            // line of its own.
            if (value.Elements().empty()) {
                out += "[]";
                break;
            }
            out += "[";
            for (size_t i = 0; i < value.Elements().size(); ++i) {
                // The comma goes before each element but the first, so none trails. The compact
                // form adds one space after it, as in "[1, 2]"; the indented form starts a new
                // line and pads it.
                out += (i == 0 ? "" : ",") + std::string(compact ? (i ? " " : "") : "\n") + pad;
                WriteValue(out, value.Elements()[i], inner);
            }
            out += close + "]";
            break;
        }
        case JsonValue::Kind::Object: {
            if (value.Members().empty()) {
                out += "{}";
                break;
            }
            out += "{";
            for (size_t i = 0; i < value.Members().size(); ++i) {
                out += (i == 0 ? "" : ",") + std::string(compact ? (i ? " " : "") : "\n") + pad;
                WriteString(out, value.Members()[i].first);
                out += ": ";
                WriteValue(out, value.Members()[i].second, inner);
            }
            out += close + "}";
            break;
        }
    }
}

}  // namespace

std::optional<JsonValue> ParseJson(std::string_view text) {
    return Reader(text).Document();
}

std::string WriteJson(const JsonValue& value) {
    std::string out;
    WriteValue(out, value, 0);
    out += '\n';
    return out;
}

// Line breaks inside strings are escaped, so they do not split the line, and no newline is added
// at the end.
std::string WriteJsonLine(const JsonValue& value) {
    std::string out;
    WriteValue(out, value, -1);
    return out;
}

}  // namespace vellasto

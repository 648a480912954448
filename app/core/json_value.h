// A small JSON document model, reader and writer for the settings file. Numbers keep their
// written text so that an integer stays distinguishable from a real or a string.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellasto {

class JsonValue {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;

    JsonValue() = default;
    static JsonValue MakeBoolean(bool value);
    // `text` must be a valid JSON number literal.
    static JsonValue MakeNumberText(std::string text);
    static JsonValue MakeInteger(long long value);
    static JsonValue MakeString(std::string value);
    static JsonValue MakeArray();
    static JsonValue MakeObject();

    Kind GetKind() const { return kind_; }
    bool BooleanValue() const { return boolean_; }
    // The number as written, or the string's value.
    const std::string& Text() const { return text_; }
    // The number as an integer when it was written as one (no fraction, no exponent).
    std::optional<long long> IntegerValue() const;

    std::vector<JsonValue>& Elements() { return elements_; }
    const std::vector<JsonValue>& Elements() const { return elements_; }
    // Object members keep the order in which they were read or first set.
    const std::vector<Member>& Members() const { return members_; }
    const JsonValue* Find(std::string_view name) const;
    void Set(std::string name, JsonValue value);

private:
    Kind kind_ = Kind::Null;
    bool boolean_ = false;
    std::string text_;
    std::vector<JsonValue> elements_;
    std::vector<Member> members_;
};

// Parses a whole document; nullopt when the text is not valid JSON (UTF-8 is not checked
// beyond what the escapes need). Nesting deeper than 64 levels is refused.
std::optional<JsonValue> ParseJson(std::string_view text);
// Writes the value with two-blank indentation and a final line feed.
std::string WriteJson(const JsonValue& value);
// Writes the value on one line, without a line feed.
std::string WriteJsonLine(const JsonValue& value);

}  // namespace vellasto

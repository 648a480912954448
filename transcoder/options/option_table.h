// The option names the transcoder recognises, in the order ApplyOption compares them, with
// how each value is read and what it changes. Names not in the table are library options.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vellasto {

class TCustomFFmpeg;

enum class OptionKind {
    Ignored,   // logs "Do nothing: option - <name>" and changes nothing
    Refused,   // raises "TODO: option - <name>"
    Flag,      // takes no value
    Text,      // the value as given
    Integer,   // 32-bit whole number
    Int64,     // 64-bit whole number
    Number,    // decimal number
    Duration,  // ParseTimeText(name, value, true), microseconds
    Date,      // ParseTimeText(name, value, false), microseconds since 1970
};

// The value of one option, read according to its row's kind.
struct OptionArgument {
    const std::string& name;
    const std::string& text;
    int64_t whole = 0;  // Integer, Int64, Duration, Date
    double number = 0;  // Number
};

struct OptionRow {
    const char* name;
    OptionKind kind;
    void (*apply)(TCustomFFmpeg& transcoder, const OptionArgument& argument);  // null when
                                                                               // ignored/refused
};

std::span<const OptionRow> OptionTable();

// The first row named exactly `name` (letter case counts), or nullptr.
const OptionRow* FindOptionRow(const std::string& name);

}  // namespace vellasto

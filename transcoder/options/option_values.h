// Readers of option values given as text. Numbers use "." as the decimal separator whatever
// the process locale, so an option text means the same on every machine.
#pragma once

#include <cstdint>
#include <string>

namespace vellasto {

// A whole number with optional sign and surrounding blanks; "$" or "0x" marks hexadecimal.
// Anything else raises FFMpegException "'%s' is not a valid integer value".
int ReadIntegerValue(const std::string& text);
int64_t ReadInt64Value(const std::string& text);
// A decimal number ("1.5", "-2", "1e3"); else "'%s' is not a valid floating point value".
double ReadNumberValue(const std::string& text);

// The same readers with a fallback instead of an error.
int ReadIntegerOr(const std::string& text, int fallback);
double ReadNumberOr(const std::string& text, double fallback);

}  // namespace vellasto

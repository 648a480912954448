// Time ranges in which a task's frame hooks act, from text such as "0-5000, 60000-65000"
// (milliseconds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transcoder/custom_ffmpeg.h"  // THookRange

namespace vellasto {

// Entries are separated by ","; each is "start-stop" in milliseconds. A side that is not a
// whole number reads as -1 ms; an entry without "-" has a stop of -1 ms. An entry is kept
// when its stop is at least its start and not negative. The result is sorted by stop.
std::vector<THookRange> ParseHookTimeRangeText(const std::string& text);

// Blanks and control characters removed at both ends.
std::string TrimControl(const std::string& text);

// A whole number with optional sign ("$" or "0x" marks hexadecimal), as a 64-bit value;
// `fallback` when the text is not one or does not fit.
int64_t TextToInt64Def(const std::string& text, int64_t fallback);

}  // namespace vellasto

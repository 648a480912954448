// Reading numbers, sizes and rates out of the item texts of the settings combos.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellasto {

// The characters before the first blank; empty when the text has no blank.
std::string_view LeadingNumber(std::string_view text);

// A decimal integer with an optional sign that fits 32 bits; anything else (empty text
// included) throws ProfileConversionError.
int32_t ReadDecimalInteger(std::string_view text);

// The text without blanks and control characters at both ends.
std::string_view TrimText(std::string_view text);

std::string LowerCase(std::string_view text);

// FrameSize text of a size item: the part before the first "(" with every blank removed,
// so "352 x 288 (CIF)" gives "352x288" and "320 x 240 " gives "320x240".
std::string NormalizeVideoSize(std::string_view text);

// FrameRate text of a frame-rate item: "Auto" (any case, blanks around) stands for "25";
// otherwise the leading number ("29.97 fps [NTSC]" gives "29.97"); no selection gives "".
std::string FrameRateText(std::string_view text);

}  // namespace vellasto

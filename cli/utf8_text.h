// File names are bytes; JSON text must be UTF-8. These helpers find and mend the difference.
#pragma once

#include <string>
#include <string_view>

namespace vellasto::cli {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by
// U+FFFD; well-formed text comes back unchanged.
std::string ReplaceInvalidUtf8(std::string_view text);

}  // namespace vellasto::cli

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

// `text` as a terminal may show it: control characters (C0, DEL, and C1 in UTF-8) and bytes
// that are not UTF-8 become visible escapes (\n, \t, \x1b, ...), so a crafted file name
// cannot move the cursor, clear the screen or set the title. Other text is unchanged.
std::string TerminalText(std::string_view text);

}  // namespace vellasto::cli

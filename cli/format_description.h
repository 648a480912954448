// --describe FORMAT: what a format writes, as a user choosing one needs it: the container, the
// codecs, the default size and frame rate with the others offered, and the bitrates of every
// quality level.
#pragma once

#include <string>

namespace vellasto::cli {

// The description of the format `name` names (as -f takes it); false with the reason in
// `error` when it names none or several.
bool DescribeFormat(const std::string& name, std::string* text, std::string* error);

}  // namespace vellasto::cli

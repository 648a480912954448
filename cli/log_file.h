// The --log file. It is only ever added to: a new (or empty) file gets the header line that
// marks it as our log, an existing file is taken only when it starts with that line. Any
// other file is refused, so a file name that slipped into the option's place (`--log *.rm`)
// is never harmed.
#pragma once

#include <cstdio>
#include <string>

namespace vellasto::cli {

// The first line of every log of ours.
inline constexpr const char* kLogHeader = "# vellasto-cli log\n";

// Opens `path` for appending, writes the header when the file is new or empty and a line
// that marks the start of this run. nullptr with the reason in `error` when the file cannot
// be opened or is not a log of ours; nothing of it is changed then.
std::FILE* OpenLogFile(const std::string& path, std::string* error);

}  // namespace vellasto::cli

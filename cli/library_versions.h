// What --version reports about the FFmpeg libraries the program has loaded.
#pragma once

#include <string>

namespace vellasto::cli {

// One line per library: name, its version as the loaded library reports it, and the file it
// was loaded from, marked "(Common)" when that is the Common folder beside the program and
// "(system)" otherwise. The libraries must be loaded.
std::string LoadedLibraryVersions();

// "59.37.100" from a library's packed version number.
std::string VersionText(unsigned packed);

}  // namespace vellasto::cli

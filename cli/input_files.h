// The files a command line names: files as given, folders as their RealMedia files.
#pragma once

#include <string>
#include <vector>

namespace vellasto::cli {

// True for names ending in .rm, .rmvb or .ra (any case).
bool IsRealMediaName(const std::string& name);

// Each argument in order: a folder gives its RealMedia files and those of its subfolders,
// sorted by the bytes of their paths (so the same on every machine, whatever the locale);
// anything else is taken as a file (a missing one too: the list shows it as unreadable and
// the batch reports it failed). A folder that cannot be read adds a line to `problems` (when
// given) and no files.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& arguments,
                                      std::vector<std::string>* problems = nullptr);

}  // namespace vellasto::cli

// A shared object cut short (a broken copy, a full disk) makes the loader map pages past the
// end of the file, and the first touch of them kills the process with SIGBUS. The check
// reads the ELF headers and refuses such a file before it reaches the loader.
#pragma once

#include <string>

namespace vellasto {

// True when every part the headers name (program headers, loadable segments, section
// headers) lies inside the file, and for files that are not 64-bit ELF (the loader judges
// them). False with the reason in `reason` otherwise.
bool ElfFileComplete(const std::string& path, std::string* reason);

}  // namespace vellasto

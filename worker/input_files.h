// The files a worker reads for an input: the input itself and, for the wrapper script of an
// ".rmvb" file, the media file the script names.
#pragma once

#include <string>
#include <vector>

namespace vellasto::worker {

std::vector<std::string> InputFiles(const std::string& input);

}  // namespace vellasto::worker

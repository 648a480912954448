#include "worker/input_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace vellasto::worker {

namespace {

bool EndsWithAvs(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == ".avs";
}

}  // namespace

std::vector<std::string> InputFiles(const std::string& input) {
    std::vector<std::string> files = {input};
    if (!EndsWithAvs(input)) return files;
    // The script's media name sits between the quotes of DirectShowSource("..."); a name
    // with a quote in it is never written into a script. What the engine makes of the
    // script is its own business: this only widens what may be read.
    std::ifstream in(input, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string call = "DirectShowSource(\"";
    const size_t start = text.find(call);
    if (start == std::string::npos) return files;
    const size_t from = start + call.size();
    const size_t end = text.find('"', from);
    if (end == std::string::npos) return files;
    std::string media = text.substr(from, end - from);
    if (!media.empty() && media[0] != '/') {
        const size_t slash = input.rfind('/');
        media = (slash == std::string::npos ? std::string() : input.substr(0, slash + 1)) + media;
    }
    files.push_back(media);
    return files;
}

}  // namespace vellasto::worker

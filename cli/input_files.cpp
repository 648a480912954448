#include "cli/input_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace vellasto::cli {

bool IsRealMediaName(const std::string& name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".rm" || ext == ".rmvb" || ext == ".ra";
}

std::vector<std::string> ExpandInputs(const std::vector<std::string>& arguments,
                                      std::vector<std::string>* problems) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        std::error_code error;
        if (!fs::is_directory(argument, error)) {
            files.push_back(argument);
            continue;
        }
        std::vector<std::string> found;
        // The walk skips subfolders it may not enter; the folder given must open.
        fs::directory_iterator(argument, error);
        fs::recursive_directory_iterator it;
        if (!error)
            it = fs::recursive_directory_iterator(
                argument, fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            std::error_code statError;
            if (it->is_regular_file(statError) && IsRealMediaName(it->path().filename()))
                found.push_back(it->path().string());
        }
        if (error && problems)
            problems->push_back("cannot read the folder " + argument + ": " + error.message());
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

}  // namespace vellasto::cli

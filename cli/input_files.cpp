/*
 * Turns command line arguments into the files to convert, each with the subfolder for its output.
 * A folder is walked recursively, filtered by IsRealMediaName and sorted, while any other argument
 * passes through without a check of its name. Both kinds get their subfolder through
 * SafeSubfolder, which keeps it below the output folder. Trouble with a folder is noted as text
 * and the next argument is still handled.
 */
#include "cli/input_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace vellasto::cli {

namespace fs = std::filesystem;

namespace {

// `folder` as a relative folder below the output folder, or "" when it is absolute, climbs
// out with "..", or is the current folder.
std::string SafeSubfolder(const fs::path& folder) {
    // Works on the text alone, without looking at the disk: "a/b/../c" becomes "a/c", while
    // "a/../../b" becomes "../b" and is turned down below.
    const fs::path normal = folder.lexically_normal();
    if (normal.empty() || normal.is_absolute() || normal.has_root_path()) return "";
    std::string result;
    for (const fs::path& part : normal) {
        const std::string text = part.string();
        if (text == "..") return "";
        // A trailing slash leaves an empty last part, and "./" leaves a dot; neither is a folder
        // name.
        if (text.empty() || text == ".") continue;
        result += (result.empty() ? "" : "/") + text;
    }
    return result;
}

}  // namespace

bool IsRealMediaName(const std::string& name) {
    // The last dot decides: "talk.RM" passes, "talk.rm.bak" does not.
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".rm" || ext == ".rmvb" || ext == ".ra";
}

std::vector<InputFile> ExpandInputFiles(const std::vector<std::string>& arguments,
                                        std::vector<std::string>* problems) {
    std::vector<InputFile> files;
    for (const std::string& argument : arguments) {
        std::error_code error;
        // With the error code a missing path gives false instead of throwing, so it is listed as a
        // file.
        if (!fs::is_directory(argument, error)) {
            files.push_back({argument, SafeSubfolder(fs::path(argument).parent_path())});
            continue;
        }
        std::vector<std::string> found;
        // The walk skips subfolders it may not enter; the folder given must open.
        fs::directory_iterator(argument, error);
        // A default-constructed iterator equals the end, so when the folder did not open the loop
        // has nothing to walk.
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
        // Directory order is unspecified, hence the sort; it covers one argument's files, so the
        // arguments keep their own order.
        std::sort(found.begin(), found.end());
        // The walk's paths start with the argument as written: what follows it is the part
        // below the folder given.
        const fs::path base = fs::path(argument).lexically_normal();
        for (const std::string& path : found) {
            // For the argument "in", the file "in/a/talk.ra" is "a/talk.ra" below it, and its
            // subfolder is "a".
            const fs::path below = fs::path(path).lexically_normal().lexically_relative(base);
            files.push_back({path, SafeSubfolder(below.parent_path())});
        }
    }
    return files;
}

std::vector<std::string> InputPaths(const std::vector<InputFile>& files) {
    std::vector<std::string> paths;
    for (const InputFile& file : files) paths.push_back(file.Path);
    return paths;
}

std::vector<std::string> ExpandInputs(const std::vector<std::string>& arguments,
                                      std::vector<std::string>* problems) {
    return InputPaths(ExpandInputFiles(arguments, problems));
}

}  // namespace vellasto::cli

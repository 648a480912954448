/*
 * Turns dropped URLs into a flat list of RealMedia paths, walking folders to their full depth and
 * choosing files by name ending alone.
 */
#include "app/gui/dropped_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace vellasto {

bool IsRealMediaFileName(const std::string& name) {
    const auto dot = name.find_last_of('.');
    // The last dot must belong to the last path part: "/old.rm/clip" has no extension of its own.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "rm" || ext == "rmvb" || ext == "ra";
}

std::vector<std::string> DroppedRealMediaFiles(const QList<QUrl>& urls) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const QUrl& url : urls) {
        // Web addresses and other non-local URLs are passed over.
        if (!url.isLocalFile()) continue;
        const std::string path = url.toLocalFile().toStdString();
        std::error_code error;
        if (fs::is_directory(path, error)) {
            std::vector<std::string> found;
            // Unreadable subfolders are skipped, not fatal.
            fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied,
                                                error);
            // An error while advancing ends the walk of this folder, and what was found until then
            // is kept.
            for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                // A separate error code, so one entry that cannot be examined does not end the
                // walk.
                std::error_code typeError;
                if (it->is_regular_file(typeError) && IsRealMediaFileName(it->path().string()))
                    found.push_back(it->path().string());
            }
            // Directory order is unspecified. Sorting per folder keeps the dropped items
            // themselves in the order they came.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (IsRealMediaFileName(path)) {
            files.push_back(path);
        }
    }
    return files;
}

}  // namespace vellasto

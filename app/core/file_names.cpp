/*
 * Splits and builds path texts and asks the file system about them. The extension and name helpers
 * look only at "/" and the last dot and do not touch the disk; the others answer a failed system
 * call with a plain result, such as an empty text or false, not an exception. UniqueFileName and
 * the deletion look at a link itself, while the input and folder checks follow it.
 */
#include "app/core/file_names.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace vellasto {

// The casts matter for UTF-8: where char is signed, bytes above 0x7F would be negative, compare
// below the space and be trimmed away.
std::string TrimText(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return std::string(text.substr(first, last - first));
}

std::string ExtractFileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Position of the dot of the last extension, or npos.
size_t ExtensionDot(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // In "/my.dir/clip" the last dot belongs to the folder, so there is no extension. Without this
    // test ChangeFileExt would cut the path down to "/my".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

}  // namespace

std::string ExtractFileExt(const std::string& path) {
    const auto dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    const auto dot = ExtensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

// An empty folder gives "/".
std::string IncludeTrailingSlash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') return folder;
    return folder + "/";
}

std::string NotARegularFileReason(unsigned mode) {
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISDIR(mode)  ? "a folder"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "of an unknown kind";
    return std::string("not a regular file (") + kind + ")";
}

std::string NonRegularFileReason(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link that leads to a FIFO is refused as well.
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
    return NotARegularFileReason(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat sees the link itself, so a dangling link counts as existing and UniqueFileName passes
    // over its name.
    return lstat(path.c_str(), &info) == 0;
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string UniqueFileName(const std::string& path, const std::string& extension) {
    const std::string base = ChangeFileExt(path, "");
    std::string candidate = base + extension;
    // For "/v/a.avi" and ".mp4", with a.mp4 and a-1.mp4 already there, the result is "/v/a-2.mp4".
    for (long n = 1; PathExists(candidate); ++n)
        candidate = base + "-" + std::to_string(n) + extension;
    return candidate;
}

int DeleteMatchingFiles(const std::string& folder, const std::string& mask) {
    const std::string prefix = IncludeTrailingSlash(folder);
    DIR* dir = opendir(prefix.c_str());
    if (!dir) return 0;
    // The names are collected first, so that no entry is removed from the folder while readdir is
    // still walking it.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        // With FNM_PERIOD a wildcard does not match a leading dot, so a mask like "*" leaves
        // hidden files alone.
        if (fnmatch(mask.c_str(), entry->d_name, FNM_PERIOD) == 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    int deleted = 0;
    for (const auto& name : names) {
        const std::string path = prefix + name;
        struct stat info {};
        // Only ordinary files: a link or folder of that name stays.
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(path.c_str()) == 0)
            ++deleted;
    }
    return deleted;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string current(4096, '\0');
    // When the current folder cannot be read the path stays relative. Parts such as ".." are kept
    // as written.
    if (!getcwd(current.data(), current.size())) return path;
    current.resize(std::char_traits<char>::length(current.c_str()));
    return IncludeTrailingSlash(current) + path;
}

std::string ExecutableFolder() {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    // readlink adds no terminating zero, so the length it returns has to set the size.
    buffer.resize(static_cast<size_t>(length));
    const auto slash = buffer.find_last_of('/');
    return slash == std::string::npos ? std::string() : buffer.substr(0, slash + 1);
}

}  // namespace vellasto

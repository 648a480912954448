#include "app/core/wrapper_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/core/file_names.h"

namespace vellasto {

namespace {

std::string ErrnoText(const std::string& subject) {
    return subject + ": " + std::strerror(errno);
}

// A folder owned by this user that neither group nor others may write into; created with
// mode 0700 when missing. A folder of ours with looser rights is tightened.
bool EnsurePrivateFolder(const std::string& folder, std::string* error) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = ErrnoText(folder);
        return false;
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        *error = ErrnoText(folder);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        *error = folder + ": not a private folder of this user";
        return false;
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        *error = ErrnoText(folder);
        return false;
    }
    return true;
}

// The user's own runtime folder when the session has one, else the private folder
// "vellasto-<uid>" in the temporary folder.
std::string UserTemporaryFolder(bool* isRuntimeDir) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat info {};
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
            (info.st_mode & 022) == 0) {
            *isRuntimeDir = true;
            return IncludeTrailingSlash(runtime);
        }
    }
    *isRuntimeDir = false;
    const char* temp = std::getenv("TMPDIR");
    const std::string base = temp && temp[0] == '/' ? temp : "/tmp";
    return IncludeTrailingSlash(base) + "vellasto-" + std::to_string(geteuid()) + "/";
}

}  // namespace

std::string ScriptFolder() {
    bool isRuntimeDir = false;
    return UserTemporaryFolder(&isRuntimeDir) + kScriptFolderName + "/";
}

bool PrepareScriptFolder(const std::string& folder, std::string* error) {
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        *error = folder + ": not a script folder";
        return false;
    }
    // The parent is ours too unless it is the session's runtime folder, checked already.
    bool isRuntimeDir = false;
    const std::string parent = trimmed.substr(0, slash + 1);
    if (parent != UserTemporaryFolder(&isRuntimeDir) || !isRuntimeDir) {
        if (!EnsurePrivateFolder(trimmed.substr(0, slash), error)) return false;
    }
    return EnsurePrivateFolder(trimmed, error);
}

bool BuildWrapperScript(const std::string& programFolder, const std::string& inputPath,
                        std::string* script, std::string* error) {
    const std::string& input = inputPath;  // exactly: a blank at either end is part of it
    for (const std::string* path : {&programFolder, &input}) {
        if (path->find_first_of("\"\r\n") != std::string::npos) {
            *error = "The path \"" + *path +
                     "\" holds a double quote or a line break and cannot be passed on safely.";
            return false;
        }
    }
    *script = "LoadPlugin(\"" + programFolder + "DirectShowSource.dll\")\r\n" +
              "DirectShowSource(\"" + input + "\", fps=25, convertfps=true)\r\n";
    return true;
}

std::string SaveWrapperScript(const std::string& folder, const std::string& script,
                              std::string* error) {
    const std::string prefix = IncludeTrailingSlash(folder);
    // O_EXCL: a name taken between the check and the open is tried again with the next one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = UniqueFileName(prefix + "r", ".avs");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *error = ErrnoText(path);
            return {};
        }
        size_t written = 0;
        while (written < script.size()) {
            const ssize_t n = write(fd, script.data() + written, script.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                *error = ErrnoText(path);
                close(fd);
                unlink(path.c_str());
                return {};
            }
            written += static_cast<size_t>(n);
        }
        if (close(fd) != 0) {
            *error = ErrnoText(path);
            unlink(path.c_str());
            return {};
        }
        return path;
    }
    *error = prefix + ": no free script name";
    return {};
}

}  // namespace vellasto

/*
 * Gives a running program its own folder for wrapper scripts and clears the folders of programs
 * that have ended. Create makes the folder, takes an flock on a file in it and then sweeps its
 * siblings; the destructor deletes the folder and lets go of the lock last. The lock lives as long
 * as its descriptor, so an open lockFd_ is what tells other programs that the folder is in use.
 */
#include "app/core/program_script_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/core/file_names.h"
#include "app/core/wrapper_script.h"

namespace vellasto {

namespace {

constexpr const char* kFolderPrefix = "run-";
constexpr const char* kLockName = ".lock";
// The lock file is locked under this name first and renamed afterwards, so that another
// program never finds an unlocked ".lock" of a live folder.
constexpr const char* kNewLockName = ".lock-new";

// Deletes the folder's scripts and lock files, then the folder; what cannot be deleted stays.
void RemoveFolder(const std::string& folder) {
    DeleteMatchingFiles(folder, kScriptMask);
    unlink((folder + kLockName).c_str());
    unlink((folder + kNewLockName).c_str());
    // rmdir refuses a folder that still holds other files, so those survive.
    rmdir(folder.c_str());
}

}  // namespace

std::unique_ptr<ProgramScriptFolder> ProgramScriptFolder::Create(const std::string& parent,
                                                                 std::string* error) {
    const std::string base = IncludeTrailingSlash(parent);
    std::string pattern = base + kFolderPrefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) {  // mode 0700
        *error = base + ": " + std::strerror(errno);
        return nullptr;
    }
    const std::string folder = pattern + "/";
    const std::string newLock = folder + kNewLockName;
    const int fd = open(newLock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        rename(newLock.c_str(), (folder + kLockName).c_str()) != 0) {
        *error = folder + ": " + std::strerror(errno);
        // The message is built first, because close and RemoveFolder can change errno.
        if (fd >= 0) close(fd);
        RemoveFolder(folder);
        return nullptr;
    }
    // The new folder survives this sweep: flock conflicts between separate opens of a file, even
    // in one process.
    RemoveEndedFolders(base);
    return std::unique_ptr<ProgramScriptFolder>(new ProgramScriptFolder(folder, fd));
}

ProgramScriptFolder::~ProgramScriptFolder() {
    RemoveFolder(path_);
    // Closed last, so the lock is held for as long as the deletion runs.
    close(lockFd_);
}

int ProgramScriptFolder::RemoveEndedFolders(const std::string& parent) {
    const std::string base = IncludeTrailingSlash(parent);
    DIR* dir = opendir(base.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kFolderPrefix, std::strlen(kFolderPrefix)) == 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& name : names) {
        const std::string folder = base + name + "/";
        struct stat info {};
        // lstat on the path without the trailing "/" looks at a symbolic link itself, so a link is
        // skipped and not followed.
        if (lstat((base + name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid())
            continue;
        // No lock file: a folder being created this moment; leave it.
        const int fd = open((folder + kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            RemoveFolder(folder);
            ++removed;
        }
        close(fd);
    }
    return removed;
}

}  // namespace vellasto

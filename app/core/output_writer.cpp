#include "app/core/output_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/core/file_names.h"

namespace vellasto {

namespace {

constexpr const char* kTempPrefix = ".vellasto-part-";
// Record files are written under "<record>.tmp-<pid>" and renamed at once.
constexpr int kStaleRecordSeconds = 600;

std::atomic<unsigned> gTempCounter{0};

std::string SystemError(int error) {
    return std::strerror(error);
}

// The longest prefix of `text` of at most `bytes` bytes that ends at a UTF-8 character
// boundary.
std::string CutAtCharacter(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string Suffix(const OutputName& name) {
    return (name.Number > 0 ? "-" + std::to_string(name.Number) : std::string()) + name.Extension;
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// rename() that never replaces: renameat2's flag, else link + unlink where the file system
// does not know it.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

}  // namespace

std::string OutputName::Path() const {
    const std::string suffix = Suffix(*this);
    const std::string stem =
        CutAtCharacter(Stem, kMaxNameBytes > suffix.size() ? kMaxNameBytes - suffix.size() : 0);
    return IncludeTrailingSlash(Folder) + stem + suffix;
}

bool OutputName::Shortened() const {
    return Stem.size() + Suffix(*this).size() > kMaxNameBytes;
}

std::unique_ptr<PendingOutput> PendingOutput::Create(const OutputName& name, std::string* error) {
    const std::string folder = IncludeTrailingSlash(name.Folder);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = folder + kTempPrefix + std::to_string(getpid()) + "-" +
                                 std::to_string(gTempCounter++) + name.Extension;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *error = "cannot create a file in " + name.Folder + ": " + SystemError(errno);
            return nullptr;
        }
        // Where the file system has no locks this fails, and so does every other program's
        // attempt: the file is then never taken for a dead one.
        flock(fd, LOCK_EX | LOCK_NB);
        return std::unique_ptr<PendingOutput>(new PendingOutput(name, path, fd));
    }
    *error = "cannot create a temporary file in " + name.Folder;
    return nullptr;
}

PendingOutput::PendingOutput(OutputName name, std::string tempPath, int fd)
    : name_(std::move(name)), tempPath_(std::move(tempPath)), fd_(fd) {}

PendingOutput::~PendingOutput() {
    Discard();
}

void PendingOutput::Discard() {
    if (fd_ < 0) return;
    struct stat mine {};
    struct stat named {};
    // Only while the name still leads to our file: the converter may have removed it.
    if (fstat(fd_, &mine) == 0 && lstat(tempPath_.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
        unlink(tempPath_.c_str());
    close(fd_);
    fd_ = -1;
}

std::string PendingOutput::Finish(OutputRecord record, bool replace, std::string* error) {
    if (fd_ < 0) {
        *error = "the output was already finished";
        return {};
    }
    struct stat mine {};
    struct stat named {};
    if (fstat(fd_, &mine) != 0 || lstat(tempPath_.c_str(), &named) != 0 ||
        mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
        *error = "the output file " + tempPath_ + " is gone";
        Discard();
        return {};
    }
    if (mine.st_size == 0) {
        *error = "nothing was written";
        Discard();
        return {};
    }
    if (fsync(fd_) != 0 || fstat(fd_, &mine) != 0) {
        *error = "cannot write " + tempPath_ + ": " + SystemError(errno);
        Discard();
        return {};
    }
    record.OutputSize = static_cast<int64_t>(mine.st_size);
    record.OutputModified =
        static_cast<int64_t>(mine.st_mtim.tv_sec) * 1000000000 + mine.st_mtim.tv_nsec;
    OutputName name = name_;
    std::string target = name.Path();
    if (!AttachOutputRecord(fd_, target, record, error)) {
        Discard();
        return {};
    }
    for (;;) {
        if (replace) {
            if (rename(tempPath_.c_str(), target.c_str()) == 0) break;
            *error = "cannot rename the output to " + target + ": " + SystemError(errno);
            RemoveRecordFile(target);
            Discard();
            return {};
        }
        const int failure = RenameNoReplace(tempPath_, target);
        if (failure == 0) break;
        if (failure != EEXIST) {
            *error = "cannot rename the output to " + target + ": " + SystemError(failure);
            RemoveRecordFile(target);
            Discard();
            return {};
        }
        // Another program finished a file of this name meanwhile: the next name.
        ++name.Number;
        const std::string next = name.Path();
        MoveRecordFile(target, next);
        target = next;
    }
    name_ = name;
    SyncFolder(IncludeTrailingSlash(name_.Folder));
    close(fd_);  // the lock goes with it; the temporary name is gone already
    fd_ = -1;
    return target;
}

bool IsTemporaryOutputName(const std::string& fileName) {
    return fileName.rfind(kTempPrefix, 0) == 0 || (fileName.rfind(".vellasto-record-", 0) == 0 &&
                                                   fileName.find(".tmp-") != std::string::npos);
}

int RemoveDeadTemporaries(const std::string& folder, int minAgeSeconds) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (IsTemporaryOutputName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    const std::string base = IncludeTrailingSlash(folder);
    const time_t now = time(nullptr);
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = base + name;
        struct stat named {};
        if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) continue;
        if (name.rfind(kTempPrefix, 0) != 0) {
            // A record file's temporary name: renamed within moments by a live writer.
            if (now - named.st_mtime > kStaleRecordSeconds && unlink(path.c_str()) == 0) ++removed;
            continue;
        }
        if (now - named.st_ctime < minAgeSeconds) continue;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        // The lock is free only when the writer is gone; the name must still lead to the file
        // that was locked.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
            lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino && unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    return removed;
}

}  // namespace vellasto

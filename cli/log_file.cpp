/*
 * Opens a log for appending after proving from its content that it may be added to. The checks run
 * on the open descriptor, before anything is written, and only then is it wrapped in a FILE.
 */
#include "cli/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vellasto::cli {

// Opened for reading too, because the header is read back; the caller must fclose the result.
std::FILE* OpenLogFile(const std::string& path, std::string* error) {
    // No O_TRUNC, ever: whatever the file holds stays until it is known to be ours.
    const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot write the log file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        *error = "the log file " + path + " is not a regular file";
        return nullptr;
    }
    const size_t headerSize = std::strlen(kLogHeader);
    if (status.st_size > 0) {
        std::string start(headerSize, '\0');
        // A file shorter than the header gives a short read and is refused as well.
        const ssize_t got = pread(fd, start.data(), headerSize, 0);
        if (got != static_cast<ssize_t>(headerSize) || start != kLogHeader) {
            close(fd);
            *error = path +
                     " exists and is not a log of vellasto-cli; it is left as it is (give "
                     "--log a new file name)";
            return nullptr;
        }
    }
    // On success the stream owns the descriptor; on failure it must still be closed here.
    std::FILE* file = fdopen(fd, "a");
    if (!file) {
        close(fd);
        *error = "cannot write the log file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (status.st_size == 0) std::fputs(kLogHeader, file);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &utc);
    std::fprintf(file, "# run started %s\n", stamp);
    // Puts the header and start line in the file at once instead of leaving them in the buffer.
    std::fflush(file);
    return file;
}

}  // namespace vellasto::cli

/*
 * Writes one output file through a descriptor wrapped in an AVIOContext, whose buffered bytes come
 * back through the Write and Seek callbacks. Open notes the file's device and inode, and later
 * checks compare them with whatever the path names by then. The first failed write stays in
 * error_, which stops further writing and is what Finish returns. Finish flushes before it closes,
 * since the flush still needs the descriptor.
 */
#include "transcoder/output_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "codecs/error_text.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {

constexpr int kBufferSize = 32768;  // as the library's own file output

}  // namespace

int OutputFileIO::Open(const std::string& path, std::unique_ptr<OutputFileIO>& io) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    // From here the object owns fd, so the early returns below close it through the destructor.
    std::unique_ptr<OutputFileIO> opened(new OutputFileIO(fd, path));
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    opened->regular_ = S_ISREG(status.st_mode);
    opened->device_ = status.st_dev;
    opened->inode_ = status.st_ino;
    auto* buffer = static_cast<unsigned char*>(ff::av_malloc(kBufferSize));
    if (buffer)
        opened->context_ = ff::avio_alloc_context(buffer, kBufferSize, 1, opened.get(), nullptr,
                                                  &OutputFileIO::Write, &OutputFileIO::Seek);
    if (!opened->context_) {
        // No context took the buffer over, so it is freed here; av_free accepts null.
        ff::av_free(buffer);
        opened->Remove();
        return ENOMEM;
    }
    io = std::move(opened);
    return 0;
}

OutputFileIO::OutputFileIO(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

OutputFileIO::~OutputFileIO() {
    if (context_) {
        // avio_context_free leaves the buffer alone, and the library may have replaced the one
        // given in Open, so the context's current pointer is freed first.
        ff::av_freep(&context_->buffer);
        ff::avio_context_free(&context_);
    }
    Close();
}

int OutputFileIO::Write(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<OutputFileIO*>(opaque);
    if (self->error_) return AVERROR(self->error_);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(self->fd_, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes 0 bytes would repeat for ever, so it counts as a full disk.
            self->error_ = n < 0 ? errno : ENOSPC;
            return AVERROR(self->error_);
        }
        // A short write goes on where it stopped: 20000 of 32768 bytes taken leaves 12768 for the
        // next round.
        done += static_cast<int>(n);
    }
    return size;
}

int64_t OutputFileIO::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<OutputFileIO*>(opaque);
    // Asks for the file's length only; the position must not move.
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        if (fstat(self->fd_, &status) != 0) return AVERROR(errno);
        return status.st_size;
    }
    const off_t at = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

int OutputFileIO::Finish() {
    if (context_) ff::avio_flush(context_);
    if (fd_ >= 0 && !error_) {
        struct stat status {};
        if (fstat(fd_, &status) != 0)
            error_ = errno;
        else if (regular_ && (status.st_nlink == 0 || !NameLeadsHere()))
            error_ = ENOENT;  // the data went into a file no name reaches
    }
    Close();
    return error_;
}

// Called by Finish and again by the destructor; fd_ at -1 makes the second call do nothing.
void OutputFileIO::Close() {
    if (fd_ < 0) return;
    // Some file systems report a failed write only here.
    if (::close(fd_) != 0 && errno != EINTR && !error_) error_ = errno;
    fd_ = -1;
}

bool OutputFileIO::NameLeadsHere() const {
    struct stat status {};
    // Only a regular file is ever ours to remove (never a device such as /dev/null).
    return regular_ && ::stat(path_.c_str(), &status) == 0 && status.st_dev == device_ &&
           status.st_ino == inode_;
}

void OutputFileIO::Remove() {
    if (NameLeadsHere()) ::unlink(path_.c_str());
}

bool OutputFileIO::Empty() const {
    struct stat status {};
    // The open descriptor gives the size directly; once closed, the path serves, but only while it
    // still leads to this file.
    if (fd_ >= 0) return fstat(fd_, &status) == 0 && status.st_size == 0;
    return NameLeadsHere() && ::stat(path_.c_str(), &status) == 0 && status.st_size == 0;
}

void OutputFileIO::RemoveIfEmpty() {
    // Bytes still in the buffer would otherwise let a file with data pass as empty.
    if (context_) ff::avio_flush(context_);
    if (Empty()) Remove();
}

std::string OutputFileIO::FailureText() const {
    return FormatText("Could not write '%s'", path_.c_str()) + ": " + SystemErrorText(error_);
}

}  // namespace vellasto

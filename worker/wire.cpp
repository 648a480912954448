/*
 * Carries frames over file descriptors and strings within frames. Both use a 32-bit byte count
 * followed by the bytes, so the content may include zero bytes. Partial reads and writes are
 * continued until the whole frame is through or the descriptor fails.
 */
#include "worker/wire.h"

#include <unistd.h>

#include <cerrno>

namespace vellasto::worker {

void WireWriter::PutString(const std::string& value) {
    PutRaw(static_cast<uint32_t>(value.size()));
    data_ += value;
}

std::string WireReader::GetString() {
    const uint32_t size = GetRaw<uint32_t>();
    // A count of 10 with 4 bytes left clears ok_ and yields an empty string, leaving pos_ just
    // past the count.
    if (!ok_ || pos_ + size > data_.size()) {
        ok_ = false;
        return {};
    }
    std::string value = data_.substr(pos_, size);
    pos_ += size;
    return value;
}

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd, data, size);
        if (got < 0 && errno == EINTR) continue;
        // Zero means end of stream, so a frame cut off midway also fails, with the buffer partly
        // filled.
        if (got <= 0) return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool WriteFrame(int fd, const std::string& frame) {
    // One write for small frames, so frames of several threads do not interleave even
    // without a lock (pipe writes up to PIPE_BUF are atomic); callers lock anyway.
    std::string whole(sizeof(uint32_t), '\0');
    const uint32_t size = static_cast<uint32_t>(frame.size());
    whole.replace(0, sizeof size, reinterpret_cast<const char*>(&size), sizeof size);
    whole += frame;
    return WriteAll(fd, whole.data(), whole.size());
}

bool ReadFrame(int fd, std::string* frame) {
    uint32_t size = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&size), sizeof size)) return false;
    // Even an empty message has its type byte, so zero is corrupt. The payload stays unread after
    // a refusal, so the next read would not start at a frame.
    if (size == 0 || size > kMaxFrame) return false;
    frame->resize(size);
    return ReadAll(fd, frame->data(), size);
}

}  // namespace vellasto::worker

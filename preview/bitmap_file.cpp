/*
 * Encodes an RGB picture as a bitmap in memory, then writes it to a newly created file. Encoding
 * finishes before the file is opened, so a bad picture never creates one, and an error while
 * writing or closing removes the partial file.
 */
#include "preview/bitmap_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vellasto {
namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;

// Stores the low `bytes` bytes of `value`, least significant first: 2835 (0x0B13) in 4 bytes
// becomes 13 0B 00 00.
void PutLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> EncodeBitmap(const RgbPicture& picture) {
    // Rounds the row up to a multiple of 4: width 5 needs 15 bytes and takes 16.
    const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) & ~size_t{3};
    const size_t imageBytes = stride * picture.height;
    const size_t headers = kFileHeaderBytes + kInfoHeaderBytes;
    // The zero fill also supplies the row padding and the header fields not set below.
    std::vector<uint8_t> out(headers + imageBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutLe(out, 2, static_cast<uint32_t>(out.size()), 4);
    PutLe(out, 10, static_cast<uint32_t>(headers), 4);
    PutLe(out, 14, kInfoHeaderBytes, 4);
    PutLe(out, 18, static_cast<uint32_t>(picture.width), 4);
    PutLe(out, 22, static_cast<uint32_t>(picture.height), 4);  // positive: bottom-up rows
    PutLe(out, 26, 1, 2);                                      // planes
    PutLe(out, 28, 24, 2);                                     // bits per pixel
    PutLe(out, 34, static_cast<uint32_t>(imageBytes), 4);      // compression 0 = none
    PutLe(out, 38, 2835, 4);                                   // 72 dpi
    PutLe(out, 42, 2835, 4);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* src = picture.pixels.data() + static_cast<size_t>(y) * picture.width * 3;
        // Source rows run top first, so with height 3 source row 0 lands in slot 2.
        uint8_t* dst = out.data() + headers + (picture.height - 1 - y) * stride;
        for (int x = 0; x < picture.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

}  // namespace

BitmapWriteResult WriteBitmapFile(const std::string& path, const RgbPicture& picture,
                                  std::string* error) {
    auto fail = [error](int code) {
        if (error) *error = std::strerror(code);
        return code == EEXIST ? BitmapWriteResult::AlreadyExists : BitmapWriteResult::Failed;
    };
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height * 3)
        return fail(EINVAL);
    const std::vector<uint8_t> bytes = EncodeBitmap(picture);

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno);
    size_t done = 0;
    int code = 0;
    // A write may take only part of the data; the loop goes on from `done`.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            code = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Closing can report a late write error; an earlier error code takes precedence.
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code != 0) {
        ::unlink(path.c_str());  // ours: created exclusively above
        return fail(code);
    }
    return BitmapWriteResult::Written;
}

}  // namespace vellasto

// A 24-bit BGR picture handed to the custom hook: rows top first, each row padded to a
// multiple of 4 bytes (like a device-independent bitmap), and a lock for its "canvas" so
// that a receiver may draw on it from the conversion's worker thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vellasto {

class TBgrBitmap {
public:
    TBgrBitmap() = default;
    TBgrBitmap(int width, int height) { SetSize(width, height); }

    // Reallocates the pixels (all black) when the size changes.
    void SetSize(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Bytes per row: 3 * width rounded up to a multiple of 4.
    int Stride() const { return stride_; }
    static int StrideFor(int width) { return (width * 3 + 3) & ~3; }

    // Row y, 0 at the top; 3 * Width() bytes of B, G, R triples are valid.
    uint8_t* ScanLine(int y) { return pixels_.data() + static_cast<size_t>(y) * stride_; }
    const uint8_t* ScanLine(int y) const {
        return pixels_.data() + static_cast<size_t>(y) * stride_;
    }

    // The canvas lock: held by the transcoder while the custom hook runs.
    void Lock() { canvas_.lock(); }
    void Unlock() { canvas_.unlock(); }
    bool TryLock() { return canvas_.try_lock(); }

private:
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::vector<uint8_t> pixels_;
    std::recursive_mutex canvas_;
};

// Holds the canvas lock for one scope, released also when the scope unwinds.
class TCanvasLock {
public:
    explicit TCanvasLock(TBgrBitmap& bitmap) : bitmap_(bitmap) { bitmap_.Lock(); }
    ~TCanvasLock() { bitmap_.Unlock(); }
    TCanvasLock(const TCanvasLock&) = delete;
    TCanvasLock& operator=(const TCanvasLock&) = delete;

private:
    TBgrBitmap& bitmap_;
};

}  // namespace vellasto

/*
 * Holds the pixel store's resizing: negative sizes count as 0, and an unchanged, non-empty size
 * keeps the pixels already there.
 */
#include "transcoder/video/bgr_bitmap.h"

namespace vellasto {

void TBgrBitmap::SetSize(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (width == width_ && height == height_ && !pixels_.empty()) return;
    width_ = width;
    height_ = height;
    stride_ = StrideFor(width);
    pixels_.assign(static_cast<size_t>(stride_) * height, 0);
}

}  // namespace vellasto

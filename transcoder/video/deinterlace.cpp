/*
 * Copies the even rows of each plane and rebuilds the odd ones from the source rows around them.
 * The format, size and plane pointers are checked before the first write.
 */
#include "transcoder/video/deinterlace.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "transcoder/video/picture_geometry.h"

namespace vellasto {

namespace {

inline uint8_t Clip8(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void DeinterlacePlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
                      int height) {
    auto row = [&](int y) {
        // Rows outside the plane repeat the edge row: for y = 1, y - 2 is -1 and reads row 0.
        y = std::clamp(y, 0, height - 1);
        return src + static_cast<ptrdiff_t>(y) * srcStride;
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
        if ((y & 1) == 0) {
            std::memcpy(out, row(y), width);
            continue;
        }
        const uint8_t* m2 = row(y - 2);
        const uint8_t* m1 = row(y - 1);
        const uint8_t* c0 = row(y);
        const uint8_t* p1 = row(y + 1);
        const uint8_t* p2 = row(y + 2);
        // The weights sum to 8 and the 4 rounds, so a flat 100 stays 804 >> 3 = 100. Sharp edges
        // can overshoot: 255 in the middle three rows and 0 outside gives 319, clipped to 255.
        for (int x = 0; x < width; ++x)
            out[x] = Clip8((-m2[x] + 4 * m1[x] + 2 * c0[x] + 4 * p1[x] - p2[x] + 4) >> 3);
    }
}

}  // namespace

int DeinterlacePicture(TPictureView& dst, const TPictureView& src, AVPixelFormat format, int width,
                       int height) {
    int cw = 0, ch = 0, planes = 0;
    if (!IsPlanar8Bit(format, &cw, &ch, &planes)) return -1;
    if (width <= 0 || height <= 0 || (width & 1) || (height & 1)) return -1;
    for (int p = 0; p < planes; ++p) {
        // Working in place would feed already rebuilt rows back in through y - 2.
        if (!src.data[p] || !dst.data[p] || src.data[p] == dst.data[p]) return -1;
    }
    for (int p = 0; p < planes; ++p) {
        const int w = p ? -((-width) >> cw) : width;
        const int h = p ? -((-height) >> ch) : height;
        DeinterlacePlane(dst.data[p], dst.linesize[p], src.data[p], src.linesize[p], w, h);
    }
    return 0;
}

}  // namespace vellasto

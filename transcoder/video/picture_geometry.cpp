/*
 * Works on plane pointers and strides, with the pixel format's descriptor telling how luma offsets
 * map to each plane. CropPictureView only moves pointers, so its result shares the source's memory
 * and must not outlive it. PadPicture writes border bytes and, given a source, copies the inner
 * rows. It relies on IsPlanar8Bit to accept only formats where one sample is one byte.
 */
#include "transcoder/video/picture_geometry.h"

#include <cstddef>
#include <cstring>

#include "codecs/codec_libraries.h"

namespace vellasto {

bool IsPlanar8Bit(AVPixelFormat format, int* log2ChromaW, int* log2ChromaH, int* planes) {
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
    if (!desc) return false;
    constexpr uint64_t kRefused = AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL |
                                  AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_RGB |
                                  AV_PIX_FMT_FLAG_FLOAT;
    if (desc->flags & kRefused) return false;
    if (desc->nb_components != 1 && desc->nb_components != 3) return false;
    int maxPlane = 0;
    for (int c = 0; c < desc->nb_components; ++c) {
        const AVComponentDescriptor& comp = desc->comp[c];
        // Samples must be whole bytes lying side by side, so that callers can memcpy and memset a
        // row by its sample count.
        if (comp.depth != 8 || comp.step != 1 || comp.shift != 0) return false;
        // Component c must lie in plane c, which lets PadPicture use color[p] for plane p.
        if (comp.plane != c) return false;
        maxPlane = comp.plane;
    }
    if (log2ChromaW) *log2ChromaW = desc->log2_chroma_w;
    if (log2ChromaH) *log2ChromaH = desc->log2_chroma_h;
    if (planes) *planes = maxPlane + 1;
    return true;
}

int CropPictureView(TPictureView& dst, const TPictureView& src, AVPixelFormat format, int top,
                    int left) {
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
    if (!desc || top < 0 || left < 0) return -1;
    if (desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL))
        return -1;
    // Largest pixel step per plane (packed formats step over several bytes per pixel).
    int step[4] = {0, 0, 0, 0};
    // Semi-planar chroma shows why the step matters: in NV12, plane 1 steps 2 bytes, so left = 4
    // becomes chroma column 2 and a shift of 4 bytes.
    for (int c = 0; c < desc->nb_components; ++c) {
        const AVComponentDescriptor& comp = desc->comp[c];
        if (comp.step > step[comp.plane]) step[comp.plane] = comp.step;
    }
    const bool planarYuv = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3 &&
                           desc->comp[1].plane != desc->comp[0].plane;
    // dst is cleared before src is read, so the two must be different objects.
    dst = TPictureView{};
    for (int p = 0; p < 4; ++p) {
        if (!src.data[p]) continue;
        int rowShift = 0, colShift = 0;
        const bool chroma = planarYuv && (p == 1 || p == 2);
        if (chroma) {
            rowShift = desc->log2_chroma_h;
            colShift = desc->log2_chroma_w;
            // With 4:2:0, top = 3 gives 3 & 1 = 1 and is refused, as it would split a chroma row.
            // Plane 0 of dst is already set by then, so dst must not be used after -1.
            if ((top & ((1 << rowShift) - 1)) || (left & ((1 << colShift) - 1))) return -1;
        }
        dst.data[p] = src.data[p] + static_cast<ptrdiff_t>(top >> rowShift) * src.linesize[p] +
                      static_cast<ptrdiff_t>(left >> colShift) * step[p];
        dst.linesize[p] = src.linesize[p];
    }
    return 0;
}

int PadPicture(TPictureView& dst, const TPictureView* src, int height, int width,
               AVPixelFormat format, int padTop, int padBottom, int padLeft, int padRight,
               const int color[3]) {
    int cw = 0, ch = 0, planes = 0;
    if (!IsPlanar8Bit(format, &cw, &ch, &planes)) return -1;
    if (padTop < 0 || padBottom < 0 || padLeft < 0 || padRight < 0) return -1;
    if (padTop + padBottom > height || padLeft + padRight > width) return -1;
    for (int p = 0; p < planes; ++p) {
        const int xs = p ? cw : 0;
        const int ys = p ? ch : 0;
        const int w = -((-width) >> xs);  // chroma widths round up
        const int h = -((-height) >> ys);
        // Borders round down while plane sizes round up: at width 7 with halved chroma, w is 4,
        // and padLeft 3 paints one chroma column.
        const int top = padTop >> ys;
        const int bottom = padBottom >> ys;
        const int left = padLeft >> xs;
        const int right = padRight >> xs;
        const uint8_t fill = static_cast<uint8_t>(color[p]);
        uint8_t* out = dst.data[p];
        const int stride = dst.linesize[p];
        for (int y = 0; y < top; ++y)
            std::memset(out + static_cast<ptrdiff_t>(y) * stride, fill, w);
        const int innerW = w - left - right;
        for (int y = top; y < h - bottom; ++y) {
            uint8_t* row = out + static_cast<ptrdiff_t>(y) * stride;
            if (left) std::memset(row, fill, left);
            // Without src the inner area keeps what it holds, which is how a picture already
            // scaled into place survives.
            if (src && innerW > 0) {
                const uint8_t* in =
                    src->data[p] + static_cast<ptrdiff_t>(y - top) * src->linesize[p];
                // A source that already lies in the inner area needs no copy, and memcpy must not
                // be given overlapping memory.
                if (in != row + left) std::memcpy(row + left, in, innerW);
            }
            if (right) std::memset(row + w - right, fill, right);
        }
        for (int y = h - bottom; y < h; ++y)
            std::memset(out + static_cast<ptrdiff_t>(y) * stride, fill, w);
    }
    return 0;
}

}  // namespace vellasto

// Crop and pad as plane arithmetic: a crop is a view shifted into an existing picture, a
// pad paints borders of a fixed colour around (or into) a destination picture.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "transcoder/video/picture_view.h"

namespace vellasto {

// dst := src shifted down by `top` rows and right by `left` columns (luma units; chroma
// planes follow the format's subsampling). No pixel is copied. Fails (-1) for formats
// whose pixels cannot be addressed per byte (bitstream, palette, hardware) or for
// offsets that do not fall on whole chroma samples.
int CropPictureView(TPictureView& dst, const TPictureView& src, AVPixelFormat format, int top,
                    int left);

// Paints a border of `color` (Y, U, V) into dst, a picture of width x height in `format`,
// and when src is given copies src (width - left - right by height - top - bottom) into
// the inner area. With no src only the borders are painted. Planar 8-bit YUV/gray formats
// only; -1 for any other.
int PadPicture(TPictureView& dst, const TPictureView* src, int height, int width,
               AVPixelFormat format, int padTop, int padBottom, int padLeft, int padRight,
               const int color[3]);

// Planar 8-bit formats (three planes at most, or gray): the formats pad and deinterlace
// accept. Gives the chroma shifts.
bool IsPlanar8Bit(AVPixelFormat format, int* log2ChromaW = nullptr, int* log2ChromaH = nullptr,
                  int* planes = nullptr);

}  // namespace vellasto

// A small deinterlacer: the top field is kept, every line of the bottom field is rebuilt
// by a 5-tap vertical filter (-1 4 2 4 -1)/8 centred on it, which blends the two fields
// and removes combing at little cost.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "transcoder/video/picture_view.h"

namespace vellasto {

// Writes the deinterlaced src into dst (separate memory). Planar 8-bit YUV or gray only,
// width and height even; returns -1 for anything else and leaves dst untouched.
int DeinterlacePicture(TPictureView& dst, const TPictureView& src, AVPixelFormat format, int width,
                       int height);

}  // namespace vellasto

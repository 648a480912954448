// A picture header that points into memory owned elsewhere: four plane pointers and four
// line sizes, the shape the crop/pad/deinterlace helpers and the frame hooks work on.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace vellasto {

struct TPictureView {
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    int linesize[4] = {0, 0, 0, 0};

    static TPictureView Of(const AVFrame& frame) {
        TPictureView v;
        for (int i = 0; i < 4; ++i) {
            v.data[i] = frame.data[i];
            v.linesize[i] = frame.linesize[i];
        }
        return v;
    }
};

}  // namespace vellasto

// Pictures the player hands out.
#pragma once

#include <cstdint>
#include <vector>

namespace vellasto {

// 24-bit RGB at the video's own size: rows top first, R, G, B bytes, no padding.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// 32-bit pixels in memory order B, G, R, 255 (a 32-bit RGB image on little-endian hosts),
// already at the size the sink asked for.
struct DisplayPicture {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
    int64_t timeUs = 0;  // position of the picture in the file
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

}  // namespace vellasto

// Fitting the source picture inside an output frame of another shape, with black bars.
#pragma once

#include <optional>

namespace vellasto {

// The scaled picture size and the bars around it; picture plus bars is the output frame.
// Every value is even, as the engine requires of frame sizes and pads.
struct LetterBoxGeometry {
    int Width = 0;
    int Height = 0;
    int PadTop = 0;
    int PadBottom = 0;
    int PadLeft = 0;
    int PadRight = 0;
};

// The source's display aspect is aspectNum:aspectDen, or sourceWidth:sourceHeight when the
// aspect is not given (0 or negative). The output frame is taken as square-pixel.
// Returns nothing when no bar would be at least 2 pixels (same shape), when the source is
// unknown, or when the frame has an odd or non-positive side.
std::optional<LetterBoxGeometry> FitInsideFrame(int frameWidth, int frameHeight, int sourceWidth,
                                                int sourceHeight, int aspectNum, int aspectDen);

}  // namespace vellasto

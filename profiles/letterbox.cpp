#include "profiles/letterbox.h"

#include <cmath>

namespace vellasto {

namespace {

// The nearest even number (halves to even), at least 2.
int NearestEven(double value) {
    const int even = 2 * static_cast<int>(std::nearbyint(value / 2.0));
    return even < 2 ? 2 : even;
}

// Splits an even total into two even bars, the first never the larger.
void SplitBars(int total, int& first, int& second) {
    first = (total / 4) * 2;
    second = total - first;
}

}  // namespace

std::optional<LetterBoxGeometry> FitInsideFrame(int frameWidth, int frameHeight, int sourceWidth,
                                                int sourceHeight, int aspectNum, int aspectDen) {
    if (frameWidth <= 0 || frameHeight <= 0 || frameWidth % 2 != 0 || frameHeight % 2 != 0) {
        return std::nullopt;
    }
    double aspect = 0.0;
    if (aspectNum > 0 && aspectDen > 0) {
        aspect = static_cast<double>(aspectNum) / aspectDen;
    } else if (sourceWidth > 0 && sourceHeight > 0) {
        aspect = static_cast<double>(sourceWidth) / sourceHeight;
    } else {
        return std::nullopt;
    }

    LetterBoxGeometry fit;
    const double frameShape = static_cast<double>(frameWidth) / frameHeight;
    if (aspect > frameShape) {
        // Wider than the frame: full width, bars above and below.
        fit.Width = frameWidth;
        fit.Height = NearestEven(frameWidth / aspect);
        if (fit.Height >= frameHeight) {
            return std::nullopt;
        }
        SplitBars(frameHeight - fit.Height, fit.PadTop, fit.PadBottom);
    } else {
        // Narrower: full height, bars left and right.
        fit.Height = frameHeight;
        fit.Width = NearestEven(frameHeight * aspect);
        if (fit.Width >= frameWidth) {
            return std::nullopt;
        }
        SplitBars(frameWidth - fit.Width, fit.PadLeft, fit.PadRight);
    }
    return fit;
}

}  // namespace vellasto

// Receives the pictures the player shows. Both calls come from the player's video thread.
#pragma once

#include "preview/pictures.h"

namespace vellasto {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The size a picture of `videoWidth` x `videoHeight` (pixels of `pixelAspect` width to
    // height) is to be shown at; each picture is converted once, straight to that size.
    virtual PictureSize DisplaySize(int videoWidth, int videoHeight, double pixelAspect) = 0;
    virtual void ShowPicture(DisplayPicture picture) = 0;
};

}  // namespace vellasto

// The picture conversion step of one output stream: crop, scale (size and pixel format)
// and pad a decoded picture into the encoder's size and format. Owns its scaler and the
// picture it converts into.
#pragma once

#include <array>

#include "codecs/codec_libraries.h"
#include "transcoder/library_owners.h"
#include "transcoder/video/picture_view.h"

namespace vellasto {

class TVideoConverter {
public:
    struct TSettings {
        int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
        int padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
        std::array<int, 3> padColor{16, 128, 128};  // Y, U, V
        int scaleFlags = SWS_BICUBIC;
    };
    enum TResult { crOk, crSkipped, crCropFailed, crPadFailed };

    // True when pictures of the decoder's size and format need the scaler to become the
    // encoder's (known at set-up; a decoder may still change its output later).
    static bool NeedsScaling(const AVCodecContext& decoder, const AVCodecContext& encoder,
                             const TSettings& settings);

    // Set-up from the decoder's and the encoder's settings (the encoder outlives the
    // converter). Raises FFMpegException when the picture or the scaler cannot be made.
    void Open(const AVCodecContext& decoder, const AVCodecContext& encoder,
              const TSettings& settings);

    // Converts picture into the encoder's size and format. The result is `picture` itself
    // seen through view (crop only, no copy) or, when UsesOwnPicture(), the converter's own
    // picture. crSkipped: out of memory, nothing to encode. Raises FFMpegException when the
    // scaler for a new picture size or format cannot be made.
    TResult Convert(const AVFrame& picture, TPictureView& view);
    bool UsesOwnPicture() const { return pad_ || resample_; }
    AVFrame* OwnPicture() const { return picture_.get(); }

private:
    void AllocatePicture(const char* failure);
    bool EnsureScaler(const AVFrame& picture);

    const AVCodecContext* encoder_ = nullptr;
    TSettings settings_;
    bool crop_ = false, pad_ = false, resample_ = false;
    FramePtr picture_;  // encoder's format and size, reference counted
    SwsContextPtr scaler_;
    int scaleHeight_ = 0;  // rows the scaler reads
    int scaleSrcWidth_ = 0, scaleSrcHeight_ = 0;
    int scaleSrcFormat_ = AV_PIX_FMT_NONE;
};

}  // namespace vellasto

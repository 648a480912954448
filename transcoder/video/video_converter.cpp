/*
 * Brings a decoded picture to the encoder's size and format through a cropped view, a scaler and
 * painted borders, running just the steps that are needed. Open must come before Convert, which
 * reads the encoder pointer and settings stored there. Convert turns scaling on by itself when a
 * picture does not fit, and it then stays on until the next Open. When scaling and padding meet,
 * the scaler writes straight into the inner area and the borders are painted afterwards.
 */
#include "transcoder/video/video_converter.h"

#include "transcoder/ffmpeg_exception.h"
#include "transcoder/video/picture_geometry.h"

namespace vellasto {

void TVideoConverter::AllocatePicture(const char* failure) {
    picture_.reset(ff::av_frame_alloc());
    if (!picture_) throw FFMpegException(failure);
    picture_->format = encoder_->pix_fmt;
    picture_->width = encoder_->width;
    picture_->height = encoder_->height;
    // On failure the frame is dropped too, so a non-null picture_ means one with buffers; Convert
    // tests just the pointer.
    if (ff::av_frame_get_buffer(picture_.get(), 0) < 0) {
        picture_.reset();
        throw FFMpegException(failure);
    }
}

bool TVideoConverter::NeedsScaling(const AVCodecContext& decoder, const AVCodecContext& encoder,
                                   const TSettings& s) {
    // Crop is taken off and padding added before comparing: a 720 wide picture cropped by 8 + 8
    // and padded by 0 fits a 704 wide encoder without scaling.
    return encoder.width != decoder.width - (s.cropLeft + s.cropRight) + s.padLeft + s.padRight ||
           encoder.height != decoder.height - (s.cropTop + s.cropBottom) + s.padTop + s.padBottom ||
           encoder.pix_fmt != decoder.pix_fmt;
}

void TVideoConverter::Open(const AVCodecContext& decoder, const AVCodecContext& encoder,
                           const TSettings& settings) {
    encoder_ = &encoder;
    settings_ = settings;
    const TSettings& s = settings;
    const int cropW = s.cropLeft + s.cropRight, cropH = s.cropTop + s.cropBottom;
    const int padW = s.padLeft + s.padRight, padH = s.padTop + s.padBottom;
    crop_ = cropW + cropH != 0;
    pad_ = padW + padH != 0;
    if (!crop_) settings_.cropTop = settings_.cropLeft = 0;
    if (!pad_) settings_.padTop = settings_.padBottom = settings_.padLeft = settings_.padRight = 0;
    resample_ = NeedsScaling(decoder, encoder, settings);
    // Padding alone still needs a picture of the converter's own, since the borders cannot be
    // painted into the decoder's.
    if (pad_ && !resample_) AllocatePicture("avpicture_alloc fail");
    if (!resample_) return;
    AllocatePicture("Cannot allocate temp picture, check pix fmt");
    scaleHeight_ = decoder.height - cropH;
    // A decoder that names its pixel format only with the first picture gets its scaler
    // then (EnsureScaler).
    if (decoder.pix_fmt == AV_PIX_FMT_NONE) return;
    scaler_.reset(ff::sws_getContext(decoder.width - cropW, decoder.height - cropH, decoder.pix_fmt,
                                     encoder.width - padW, encoder.height - padH, encoder.pix_fmt,
                                     s.scaleFlags, nullptr, nullptr, nullptr));
    if (!scaler_) throw FFMpegException("Cannot get resampling context");
    scaleSrcWidth_ = decoder.width;
    scaleSrcHeight_ = decoder.height;
    scaleSrcFormat_ = decoder.pix_fmt;
}

bool TVideoConverter::EnsureScaler(const AVFrame& picture) {
    // The uncropped size is compared, which is enough because the crop stays fixed between calls
    // of Open.
    if (scaler_ && scaleSrcWidth_ == picture.width && scaleSrcHeight_ == picture.height &&
        scaleSrcFormat_ == picture.format)
        return true;
    const TSettings& s = settings_;
    const int padW = s.padLeft + s.padRight, padH = s.padTop + s.padBottom;
    const int srcW = picture.width - (crop_ ? s.cropLeft + s.cropRight : 0);
    const int srcH = picture.height - (crop_ ? s.cropTop + s.cropBottom : 0);
    if (srcW <= 0 || srcH <= 0) return false;
    // sws_getCachedContext either returns the old context or frees it, so ownership is released to
    // it first and taken back from the result. Keeping the old pointer would free it twice.
    SwsContext* ctx = ff::sws_getCachedContext(
        scaler_.release(), srcW, srcH, static_cast<AVPixelFormat>(picture.format),
        encoder_->width - padW, encoder_->height - padH, encoder_->pix_fmt, s.scaleFlags, nullptr,
        nullptr, nullptr);
    scaler_.reset(ctx);
    if (!ctx) return false;
    scaleSrcWidth_ = picture.width;
    scaleSrcHeight_ = picture.height;
    scaleSrcFormat_ = picture.format;
    scaleHeight_ = srcH;
    return true;
}

TVideoConverter::TResult TVideoConverter::Convert(const AVFrame& picture, TPictureView& view) {
    const AVCodecContext& enc = *encoder_;
    const TSettings& s = settings_;
    const AVPixelFormat format = static_cast<AVPixelFormat>(picture.format);
    const int padW = s.padLeft + s.padRight, padH = s.padTop + s.padBottom;
    // The crop sums depend on crop_ because Open leaves cropBottom and cropRight as given, whereas
    // it zeroes all four pads when padding is off.
    const int cropW = crop_ ? s.cropLeft + s.cropRight : 0;
    const int cropH = crop_ ? s.cropTop + s.cropBottom : 0;
    // A picture whose size or format is not what the encoder takes goes through the
    // scaler, also when the decoder changed its output after set-up.
    if (!resample_ && (picture.width - cropW != enc.width - padW ||
                       picture.height - cropH != enc.height - padH || format != enc.pix_fmt)) {
        resample_ = true;
        if (!picture_) AllocatePicture("Cannot allocate temp picture, check pix fmt");
    }
    if (resample_ && !EnsureScaler(picture)) throw FFMpegException("Cannot get resampling context");

    TPictureView formatted = TPictureView::Of(picture);
    if (crop_) {
        TPictureView cropped;
        if (CropPictureView(cropped, formatted, format, s.cropTop, s.cropLeft) < 0)
            return crCropFailed;
        formatted = cropped;
    }
    // Earlier output frames may still reference this buffer, in which case the picture gets a new
    // one. The view of it must therefore be taken after this call, or it could point to the old
    // planes.
    if (UsesOwnPicture() && ff::av_frame_make_writable(picture_.get()) < 0) return crSkipped;
    const TPictureView own = UsesOwnPicture() ? TPictureView::Of(*picture_) : TPictureView{};
    view = formatted;
    const TPictureView* paddingSource = &formatted;
    TPictureView scalerTarget = own;
    if (pad_) {
        view = own;
        // The scaler's target is the own picture shifted to the inner area: with height 720 and
        // pads of 90 above and below, it writes 540 rows from row 90.
        if (resample_ && CropPictureView(scalerTarget, own, enc.pix_fmt, s.padTop, s.padLeft) < 0)
            return crPadFailed;
    }
    if (resample_) {
        // The scaler fills the inner area itself, so PadPicture gets no source and paints borders
        // only.
        paddingSource = nullptr;
        view = own;
        // The source view is already cropped, so the slice starts at row 0 and scaleHeight_ counts
        // the rows left after the crop.
        ff::sws_scale(scaler_.get(), formatted.data, formatted.linesize, 0, scaleHeight_,
                      scalerTarget.data, scalerTarget.linesize);
    }
    if (pad_)
        PadPicture(view, paddingSource, enc.height, enc.width, enc.pix_fmt, s.padTop, s.padBottom,
                   s.padLeft, s.padRight, s.padColor.data());
    return crOk;
}

}  // namespace vellasto

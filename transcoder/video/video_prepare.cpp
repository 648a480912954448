// Video pre-processing of every decoded picture: deinterlacing, the before-hook and hook
// time ranges, frame-hook plug-ins, and the custom hook on a 24-bit BGR bitmap.
#include "transcoder/video/video_prepare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "transcoder/video/deinterlace.h"

namespace vellasto {

namespace {

// Grows a hook buffer to at least size bytes (never shrinks); false when out of memory.
bool GrowBuffer(AvBufferPtr& buffer, int& capacity, int size) {
    if (buffer && capacity >= size) return true;
    buffer.reset(static_cast<uint8_t*>(ff::av_malloc(static_cast<size_t>(size))));
    capacity = buffer ? size : 0;
    return buffer != nullptr;
}

// Calls a user's hook; whatever it throws is caught here, since it must not end the run.
// Returns the exception's text, nothing when the hook returned normally.
template <typename Call>
std::optional<std::string> CallUserHook(const Call& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
    return std::nullopt;
}

}  // namespace

// The before-hook answers for this picture; a failing hook stops the plug-ins.
void TVideoPreparer::AskBeforeHook(int64_t hookTime) {
    const auto error = CallUserHook([&] { settings_.BeforeHook(hookTime, action_); });
    if (error) {
        Log(0, "Error occurs OnBeforeHook: " + *error);
        action_ = haStop;
    }
    if (action_ == haStop) usePlugins_ = false;
}

// The plug-ins run on pictures inside a hook time range and stop after the last range.
void TVideoPreparer::FollowHookRanges(int64_t hookTime) {
    action_ = haIgnore;
    const int count = static_cast<int>(settings_.Ranges.size());
    for (int i = std::max(rangeIndex_, 0); i < count; ++i) {
        const THookRange& range = settings_.Ranges[i];
        if (range.Start <= hookTime && hookTime <= range.Stop) {
            rangeIndex_ = i;
            action_ = haContinue;
            break;
        }
        if (i == count - 1 && range.Stop < hookTime) {
            action_ = haStop;
            usePlugins_ = false;
        }
    }
}

// Whether the frame-hook plug-ins run on this picture (action_).
void TVideoPreparer::DecideHookAction(int64_t hookTime) {
    if (settings_.BeforeHook)
        AskBeforeHook(hookTime);
    else if (!settings_.Ranges.empty())
        FollowHookRanges(hookTime);
}

// Fills the hook buffer with the picture, deinterlaced when asked for, and points working
// at it. False (logged) when the buffer cannot be had.
bool TVideoPreparer::FillBuffer(const AVFrame& picture, TPictureView& working, AVPixelFormat format,
                                int w, int h) {
    const TPictureView incoming = TPictureView::Of(picture);
    const int size = ff::av_image_get_buffer_size(format, w, h, 1);
    if (size <= 0 || !GrowBuffer(buffer_, bufferSize_, size)) {
        Log(0, "hook buf malloc error.");
        return false;
    }
    ff::av_image_fill_arrays(working.data, working.linesize, buffer_.get(), format, w, h, 1);
    auto copyIncoming = [&] {
        ff::av_image_copy(working.data, working.linesize,
                          const_cast<const uint8_t**>(incoming.data), incoming.linesize, format, w,
                          h);
    };
    if (settings_.Deinterlace) {
        if (DeinterlacePicture(working, incoming, format, w, h) < 0) {
            Log(0, "deinterlace error.");
            // The decoder's own planes may be references for later pictures: hooks
            // work on a copy even when deinterlacing failed.
            copyIncoming();
        }
    } else {
        copyIncoming();
    }
    return true;
}

// Converts working into rgb (in the second hook buffer). False (logged) when that buffer
// cannot be had; a missing scaler is logged and stops the hook.
bool TVideoPreparer::ConvertToRgb(const TPictureView& working, TPictureView& rgb,
                                  AVPixelFormat format, int w, int h, bool& stopHook) {
    const AVPixelFormat rgbFormat = settings_.RgbFormat;
    const int rgbSize = ff::av_image_get_buffer_size(rgbFormat, w, h, 1);
    if (rgbSize <= 0 || !GrowBuffer(rgbBuffer_, rgbBufferSize_, rgbSize)) {
        Log(0, "hook buf malloc error.");
        return false;
    }
    ff::av_image_fill_arrays(rgb.data, rgb.linesize, rgbBuffer_.get(), rgbFormat, w, h, 1);
    toRgb_.reset(ff::sws_getCachedContext(toRgb_.release(), w, h, format, w, h, rgbFormat,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!toRgb_) {
        Log(0, "Cannot initialize the toRGB conversion context");
        stopHook = true;
    } else {
        ff::sws_scale(toRgb_.get(), working.data, working.linesize, 0, h, rgb.data, rgb.linesize);
    }
    return true;
}

// Converts the hook's rgb picture back into working; a missing scaler is logged and stops
// the hook.
void TVideoPreparer::ConvertFromRgb(const TPictureView& rgb, TPictureView& working,
                                    AVPixelFormat format, int w, int h, bool& stopHook) {
    fromRgb_.reset(ff::sws_getCachedContext(fromRgb_.release(), w, h, settings_.RgbFormat, w, h,
                                            format, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!fromRgb_) {
        Log(0, "Cannot initialize the fromRGB conversion context");
        stopHook = true;
    } else {
        ff::sws_scale(fromRgb_.get(), rgb.data, rgb.linesize, 0, h, working.data, working.linesize);
    }
}

// The custom hook sees the rgb picture on the bitmap; what it draws is copied back (and
// converted back into working when rgb is a separate buffer) unless it asks not to.
void TVideoPreparer::CallCustomHook(TPictureView& working, const TPictureView& rgb,
                                    AVPixelFormat format, int w, int h, int64_t hookTime,
                                    bool& stopHook) {
    TBgrBitmap& bitmap = *bitmap_;
    const bool convert = settings_.RgbFormat != format;
    const size_t rowBytes = std::min<size_t>(static_cast<size_t>(w) * 3,
                                             static_cast<size_t>(std::abs(rgb.linesize[0])));
    for (int y = 0; y < h; ++y)
        std::memcpy(bitmap.ScanLine(y), rgb.data[0] + static_cast<ptrdiff_t>(y) * rgb.linesize[0],
                    rowBytes);
    bool update = true;
    std::optional<std::string> error;
    {
        TCanvasLock lock(bitmap);
        error = CallUserHook(
            [&] { settings_.CustomHook(&bitmap, frameNumber_, hookTime, update, stopHook); });
    }
    if (error) {
        Log(0, "Error occurs OnCustomHook: " + *error);
        update = false;
    }
    if (!update) return;
    for (int y = 0; y < h; ++y)
        std::memcpy(rgb.data[0] + static_cast<ptrdiff_t>(y) * rgb.linesize[0], bitmap.ScanLine(y),
                    rowBytes);
    if (convert) ConvertFromRgb(rgb, working, format, w, h, stopHook);
}

// The custom hook on working, through a BGR copy when the picture has another format. A
// hook that asks to stop (or cannot be served) is not called again.
void TVideoPreparer::RunCustomHook(TPictureView& working, AVPixelFormat format, int w, int h,
                                   int64_t hookTime) {
    if (!bitmap_) bitmap_ = std::make_unique<TBgrBitmap>(w, h);
    bitmap_->SetSize(w, h);
    bool stopHook = false;
    const bool convert = settings_.RgbFormat != format;
    TPictureView rgb = working;
    bool usable = true;
    if (convert) usable = ConvertToRgb(working, rgb, format, w, h, stopHook);
    if (usable && !stopHook) CallCustomHook(working, rgb, format, w, h, hookTime, stopHook);
    if (stopHook) {
        settings_.CustomHook = nullptr;
        action_ = haStop;
        usePlugins_ = false;
    }
}

// The frame-hook plug-ins on working; they may leave the picture in planes of their own.
void TVideoPreparer::RunPlugins(TPictureView& working, AVPixelFormat format, int w, int h,
                                int64_t hookTime) {
    THookPicture hookPicture = HookPictureOf(working.data, working.linesize);
    if (settings_.Plugins)
        ProcessFrameHooks(*settings_.Plugins, hookPicture, format, w, h, hookTime);
    for (int p = 0; p < 4; ++p) {
        working.data[p] = hookPicture.data[p];
        working.linesize[p] = hookPicture.linesize[p];
    }
}

void TVideoPreparer::Start(TVideoPrepareSettings settings) {
    settings_ = std::move(settings);
    usePlugins_ = settings_.UsePlugins;
    action_ = haContinue;
    rangeIndex_ = 0;
    frameNumber_ = 0;
}

bool TVideoPreparer::Prepare(int64_t pts, AVFrame* picture) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(picture->format);
    const int w = picture->width;
    const int h = picture->height;
    ++frameNumber_;
    const int64_t hookTime = std::llround(static_cast<double>(pts) * 1.0);

    if (!settings_.CustomHook && usePlugins_) DecideHookAction(hookTime);
    const bool custom = static_cast<bool>(settings_.CustomHook);
    const bool plugins = usePlugins_ && action_ == haContinue;
    if (!settings_.Deinterlace && !custom && !plugins) return false;

    TPictureView working;
    if (!FillBuffer(*picture, working, format, w, h)) return false;
    if (custom)
        RunCustomHook(working, format, w, h, hookTime);
    else if (plugins)
        RunPlugins(working, format, w, h, hookTime);

    for (int p = 0; p < 4; ++p) {
        picture->data[p] = working.data[p];
        picture->linesize[p] = working.linesize[p];
    }
    return true;
}

}  // namespace vellasto

// Video pre-processing of every decoded picture: deinterlacing, the before-hook and hook
// time ranges, frame-hook plug-ins, and the custom hook on a 24-bit BGR bitmap.
#include "transcoder/video/video_prepare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "codecs/frame_hook.h"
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

// The before-hook answers for this picture; a failing hook stops the plug-ins.
void AskBeforeHook(TCustomFFmpeg& t, int64_t hookTime) {
    THookAction& answer = t.FHookState;
    const auto error = CallUserHook([&] { t.FBeforeHookProc(&t, hookTime, answer); });
    if (error) {
        t.Log(0, "Error occurs OnBeforeHook: " + *error);
        answer = haStop;
    }
    if (answer == haStop) t.FUsingVHook = false;
}

// The plug-ins run on pictures inside a hook time range and stop after the last range.
void FollowHookRanges(TCustomFFmpeg& t, int64_t hookTime) {
    THookAction& answer = t.FHookState;
    answer = haIgnore;
    const int count = static_cast<int>(t.FHookRanges.size());
    for (int i = std::max(t.FHookRangeIndex, 0); i < count; ++i) {
        const THookRange& range = t.FHookRanges[i];
        if (range.Start <= hookTime && hookTime <= range.Stop) {
            t.FHookRangeIndex = i;
            answer = haContinue;
            break;
        }
        if (i == count - 1 && range.Stop < hookTime) {
            answer = haStop;
            t.FUsingVHook = false;
        }
    }
}

// Whether the frame-hook plug-ins run on this picture (FHookState).
void DecideHookAction(TCustomFFmpeg& t, int64_t hookTime) {
    if (t.FBeforeHookProc)
        AskBeforeHook(t, hookTime);
    else if (!t.FHookRanges.empty())
        FollowHookRanges(t, hookTime);
}

// Fills the hook buffer with the picture, deinterlaced when asked for, and points working
// at it. False (logged) when the buffer cannot be had.
bool FillHookBuffer(TCustomFFmpeg& t, const AVFrame& picture, TPictureView& working,
                    AVPixelFormat format, int w, int h) {
    const TPictureView incoming = TPictureView::Of(picture);
    const int size = ff::av_image_get_buffer_size(format, w, h, 1);
    if (size <= 0 || !GrowBuffer(t.FHookBuffer, t.FHookBufferSize, size)) {
        t.Log(0, "hook buf malloc error.");
        return false;
    }
    ff::av_image_fill_arrays(working.data, working.linesize, t.FHookBuffer.get(), format, w, h, 1);
    auto copyIncoming = [&] {
        ff::av_image_copy(working.data, working.linesize,
                          const_cast<const uint8_t**>(incoming.data), incoming.linesize, format, w,
                          h);
    };
    if (t.FDoDeinterlace) {
        if (DeinterlacePicture(working, incoming, format, w, h) < 0) {
            t.Log(0, "deinterlace error.");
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
bool ConvertToRgb(TCustomFFmpeg& t, const TPictureView& working, TPictureView& rgb,
                  AVPixelFormat format, AVPixelFormat rgbFormat, int w, int h, bool& stopHook) {
    const int rgbSize = ff::av_image_get_buffer_size(rgbFormat, w, h, 1);
    if (rgbSize <= 0 || !GrowBuffer(t.FHookBuffer2, t.FHookBuffer2Size, rgbSize)) {
        t.Log(0, "hook buf malloc error.");
        return false;
    }
    ff::av_image_fill_arrays(rgb.data, rgb.linesize, t.FHookBuffer2.get(), rgbFormat, w, h, 1);
    t.FHookToRGB.reset(ff::sws_getCachedContext(t.FHookToRGB.release(), w, h, format, w, h,
                                                rgbFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!t.FHookToRGB) {
        t.Log(0, "Cannot initialize the toRGB conversion context");
        stopHook = true;
    } else {
        ff::sws_scale(t.FHookToRGB.get(), working.data, working.linesize, 0, h, rgb.data,
                      rgb.linesize);
    }
    return true;
}

// Converts the hook's rgb picture back into working; a missing scaler is logged and stops
// the hook.
void ConvertFromRgb(TCustomFFmpeg& t, const TPictureView& rgb, TPictureView& working,
                    AVPixelFormat format, AVPixelFormat rgbFormat, int w, int h, bool& stopHook) {
    t.FHookFromRGB.reset(ff::sws_getCachedContext(t.FHookFromRGB.release(), w, h, rgbFormat, w, h,
                                                  format, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!t.FHookFromRGB) {
        t.Log(0, "Cannot initialize the fromRGB conversion context");
        stopHook = true;
    } else {
        ff::sws_scale(t.FHookFromRGB.get(), rgb.data, rgb.linesize, 0, h, working.data,
                      working.linesize);
    }
}

// The custom hook sees the rgb picture on the bitmap; what it draws is copied back (and
// converted back into working when rgb is a separate buffer) unless it asks not to.
void CallCustomHook(TCustomFFmpeg& t, TBgrBitmap& bitmap, TPictureView& working,
                    const TPictureView& rgb, AVPixelFormat format, AVPixelFormat rgbFormat, int w,
                    int h, int64_t hookTime, bool& stopHook) {
    const bool convert = rgbFormat != format;
    const size_t rowBytes = std::min<size_t>(static_cast<size_t>(w) * 3,
                                             static_cast<size_t>(std::abs(rgb.linesize[0])));
    for (int y = 0; y < h; ++y)
        std::memcpy(bitmap.ScanLine(y), rgb.data[0] + static_cast<ptrdiff_t>(y) * rgb.linesize[0],
                    rowBytes);
    bool update = true;
    std::optional<std::string> error;
    {
        TCanvasLock lock(bitmap);
        error = CallUserHook([&] {
            t.FCustomHookProc(&t, &bitmap, t.FHookFrameNumber, hookTime, update, stopHook);
        });
    }
    if (error) {
        t.Log(0, "Error occurs OnCustomHook: " + *error);
        update = false;
    }
    if (!update) return;
    for (int y = 0; y < h; ++y)
        std::memcpy(rgb.data[0] + static_cast<ptrdiff_t>(y) * rgb.linesize[0], bitmap.ScanLine(y),
                    rowBytes);
    if (convert) ConvertFromRgb(t, rgb, working, format, rgbFormat, w, h, stopHook);
}

// The custom hook on working, through a BGR copy when the picture has another format. A
// hook that asks to stop (or cannot be served) is not called again.
void RunCustomHook(TCustomFFmpeg& t, TPictureView& working, AVPixelFormat format, int w, int h,
                   int64_t hookTime) {
    if (!t.FHookBitmap) t.FHookBitmap = std::make_shared<TBgrBitmap>(w, h);
    TBgrBitmap& bitmap = *t.FHookBitmap;
    bitmap.SetSize(w, h);
    bool stopHook = false;
    const AVPixelFormat rgbFormat = static_cast<AVPixelFormat>(t.FHookPixFmt);
    const bool convert = rgbFormat != format;
    TPictureView rgb = working;
    bool usable = true;
    if (convert) usable = ConvertToRgb(t, working, rgb, format, rgbFormat, w, h, stopHook);
    if (usable && !stopHook)
        CallCustomHook(t, bitmap, working, rgb, format, rgbFormat, w, h, hookTime, stopHook);
    if (stopHook) {
        t.FCustomHookProc = nullptr;
        t.FHookState = haStop;
        t.FUsingVHook = false;
    }
}

// The frame-hook plug-ins on working; they may leave the picture in planes of their own.
void RunHookPlugins(TCustomFFmpeg& t, TPictureView& working, AVPixelFormat format, int w, int h,
                    int64_t hookTime) {
    THookPicture hookPicture = HookPictureOf(working.data, working.linesize);
    ProcessFrameHooks(t.FHookModules, hookPicture, format, w, h, hookTime);
    for (int p = 0; p < 4; ++p) {
        working.data[p] = hookPicture.data[p];
        working.linesize[p] = hookPicture.linesize[p];
    }
}

}  // namespace

bool PrepareVideoFrame(TCustomFFmpeg& t, int64_t pts, AVFrame* picture) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(picture->format);
    const int w = picture->width;
    const int h = picture->height;
    ++t.FHookFrameNumber;
    const int64_t hookTime = std::llround(static_cast<double>(pts) * 1.0);

    if (!t.FCustomHookProc && t.FUsingVHook) DecideHookAction(t, hookTime);
    const bool custom = static_cast<bool>(t.FCustomHookProc);
    const bool plugins = t.FUsingVHook && t.FHookState == haContinue;
    if (!t.FDoDeinterlace && !custom && !plugins) return false;

    TPictureView working;
    if (!FillHookBuffer(t, *picture, working, format, w, h)) return false;
    if (custom)
        RunCustomHook(t, working, format, w, h, hookTime);
    else if (plugins)
        RunHookPlugins(t, working, format, w, h, hookTime);

    for (int p = 0; p < 4; ++p) {
        picture->data[p] = working.data[p];
        picture->linesize[p] = working.linesize[p];
    }
    return true;
}

}  // namespace vellasto

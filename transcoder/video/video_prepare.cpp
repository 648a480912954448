// Video pre-processing of every decoded picture: deinterlacing, the before-hook and hook
// time ranges, frame-hook plug-ins, and the custom hook on a 24-bit BGR bitmap.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "codecs/frame_hook.h"
#include "transcoder/run/transcode_run.h"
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

void TTranscodeRun::PrepareVideoFrame(TInputStream& ist, AVFrame* picture) {
    pictureInHookBuffer_ = false;
    const AVPixelFormat format = static_cast<AVPixelFormat>(picture->format);
    const int w = picture->width;
    const int h = picture->height;
    ++t_.FHookFrameNumber;
    const int64_t hookTime = std::llround(static_cast<double>(ist.Pts) * 1.0);
    THookAction& answer = t_.FHookState;

    if (!t_.FCustomHookProc && t_.FUsingVHook) {
        if (t_.FBeforeHookProc) {
            const auto error = CallUserHook([&] { t_.FBeforeHookProc(&t_, hookTime, answer); });
            if (error) {
                t_.Log(0, "Error occurs OnBeforeHook: " + *error);
                answer = haStop;
            }
            if (answer == haStop) t_.FUsingVHook = false;
        } else if (!t_.FHookRanges.empty()) {
            answer = haIgnore;
            const int count = static_cast<int>(t_.FHookRanges.size());
            for (int i = std::max(t_.FHookRangeIndex, 0); i < count; ++i) {
                const THookRange& range = t_.FHookRanges[i];
                if (range.Start <= hookTime && hookTime <= range.Stop) {
                    t_.FHookRangeIndex = i;
                    answer = haContinue;
                    break;
                }
                if (i == count - 1 && range.Stop < hookTime) {
                    answer = haStop;
                    t_.FUsingVHook = false;
                }
            }
        }
    }

    const bool custom = static_cast<bool>(t_.FCustomHookProc);
    const bool plugins = t_.FUsingVHook && answer == haContinue;
    if (!t_.FDoDeinterlace && !custom && !plugins) return;

    const TPictureView incoming = TPictureView::Of(*picture);
    const int size = ff::av_image_get_buffer_size(format, w, h, 1);
    if (size <= 0 || !GrowBuffer(t_.FHookBuffer, t_.FHookBufferSize, size)) {
        t_.Log(0, "hook buf malloc error.");
        return;
    }
    TPictureView working;
    ff::av_image_fill_arrays(working.data, working.linesize, t_.FHookBuffer.get(), format, w, h, 1);
    auto copyIncoming = [&] {
        ff::av_image_copy(working.data, working.linesize,
                          const_cast<const uint8_t**>(incoming.data), incoming.linesize, format, w,
                          h);
    };
    if (t_.FDoDeinterlace) {
        if (DeinterlacePicture(working, incoming, format, w, h) < 0) {
            t_.Log(0, "deinterlace error.");
            // The decoder's own planes may be references for later pictures: hooks
            // work on a copy even when deinterlacing failed.
            copyIncoming();
        }
    } else {
        copyIncoming();
    }

    if (custom) {
        if (!t_.FHookBitmap) t_.FHookBitmap = std::make_shared<TBgrBitmap>(w, h);
        TBgrBitmap& bitmap = *t_.FHookBitmap;
        bitmap.SetSize(w, h);
        bool stopHook = false;
        const AVPixelFormat rgbFormat = static_cast<AVPixelFormat>(t_.FHookPixFmt);
        const bool convert = rgbFormat != format;
        TPictureView rgb = working;
        bool usable = true;
        if (convert) {
            const int rgbSize = ff::av_image_get_buffer_size(rgbFormat, w, h, 1);
            if (rgbSize <= 0 || !GrowBuffer(t_.FHookBuffer2, t_.FHookBuffer2Size, rgbSize)) {
                t_.Log(0, "hook buf malloc error.");
                usable = false;
            } else {
                ff::av_image_fill_arrays(rgb.data, rgb.linesize, t_.FHookBuffer2.get(), rgbFormat,
                                         w, h, 1);
                t_.FHookToRGB.reset(ff::sws_getCachedContext(t_.FHookToRGB.release(), w, h, format,
                                                             w, h, rgbFormat, SWS_BICUBIC, nullptr,
                                                             nullptr, nullptr));
                if (!t_.FHookToRGB) {
                    t_.Log(0, "Cannot initialize the toRGB conversion context");
                    stopHook = true;
                } else {
                    ff::sws_scale(t_.FHookToRGB.get(), working.data, working.linesize, 0, h,
                                  rgb.data, rgb.linesize);
                }
            }
        }
        if (usable && !stopHook) {
            const size_t rowBytes = std::min<size_t>(
                static_cast<size_t>(w) * 3, static_cast<size_t>(std::abs(rgb.linesize[0])));
            for (int y = 0; y < h; ++y)
                std::memcpy(bitmap.ScanLine(y),
                            rgb.data[0] + static_cast<ptrdiff_t>(y) * rgb.linesize[0], rowBytes);
            bool update = true;
            std::optional<std::string> error;
            {
                TCanvasLock lock(bitmap);
                error = CallUserHook([&] {
                    t_.FCustomHookProc(&t_, &bitmap, t_.FHookFrameNumber, hookTime, update,
                                       stopHook);
                });
            }
            if (error) {
                t_.Log(0, "Error occurs OnCustomHook: " + *error);
                update = false;
            }
            if (update) {
                for (int y = 0; y < h; ++y)
                    std::memcpy(rgb.data[0] + static_cast<ptrdiff_t>(y) * rgb.linesize[0],
                                bitmap.ScanLine(y), rowBytes);
                if (convert) {
                    t_.FHookFromRGB.reset(
                        ff::sws_getCachedContext(t_.FHookFromRGB.release(), w, h, rgbFormat, w, h,
                                                 format, SWS_BICUBIC, nullptr, nullptr, nullptr));
                    if (!t_.FHookFromRGB) {
                        t_.Log(0, "Cannot initialize the fromRGB conversion context");
                        stopHook = true;
                    } else {
                        ff::sws_scale(t_.FHookFromRGB.get(), rgb.data, rgb.linesize, 0, h,
                                      working.data, working.linesize);
                    }
                }
            }
        }
        if (stopHook) {
            t_.FCustomHookProc = nullptr;
            t_.FHookState = haStop;
            t_.FUsingVHook = false;
        }
    } else if (plugins) {
        THookPicture hookPicture = HookPictureOf(working.data, working.linesize);
        ProcessFrameHooks(t_.FHookModules, hookPicture, format, w, h, hookTime);
        for (int p = 0; p < 4; ++p) {
            working.data[p] = hookPicture.data[p];
            working.linesize[p] = hookPicture.linesize[p];
        }
    }

    for (int p = 0; p < 4; ++p) {
        picture->data[p] = working.data[p];
        picture->linesize[p] = working.linesize[p];
    }
    pictureInHookBuffer_ = true;
}

}  // namespace vellasto

// Video pre-processing of every decoded picture, before any output stream sees it:
// deinterlacing, the before-hook and hook time ranges, frame-hook plug-ins, and the custom
// hook on a 24-bit BGR bitmap. The preparer owns the hook buffers, scalers, bitmap and the
// hooks' state for one run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec_libraries.h"
#include "codecs/frame_hook.h"
#include "codecs/library_owners.h"
#include "transcoder/task_settings.h"
#include "transcoder/video/bgr_bitmap.h"
#include "transcoder/video/picture_view.h"

namespace vellasto {

// What the preparer does, fixed when the run starts.
struct TVideoPrepareSettings {
    bool Deinterlace = false;
    bool UsePlugins = false;                   // the plug-in chain runs (until a hook stops it)
    const TFrameHookChain* Plugins = nullptr;  // outlives the run
    std::vector<THookRange> Ranges;            // sorted by Stop; empty: every picture
    AVPixelFormat RgbFormat = AV_PIX_FMT_BGR24;
    // Asked for every picture when set (the ranges are not used then).
    std::function<void(int64_t pts, THookAction& action)> BeforeHook;
    // Draws on the picture when set; the plug-ins are not run then.
    std::function<void(TBgrBitmap* bitmap, int frameNumber, int64_t pts, bool& update, bool& stop)>
        CustomHook;
    // Level 0 error, 1 information.
    std::function<void(int level, const std::string& line)> Log;
};

class TVideoPreparer {
public:
    TVideoPreparer() = default;
    TVideoPreparer(const TVideoPreparer&) = delete;
    TVideoPreparer& operator=(const TVideoPreparer&) = delete;

    void Start(TVideoPrepareSettings settings);
    // Prepares picture (decoded at pts, microseconds) in place; true when its planes now
    // point into the preparer's buffer, which the next picture overwrites.
    bool Prepare(int64_t pts, AVFrame* picture);

    // The hooks' state, for tests and reports.
    bool PluginsActive() const { return usePlugins_; }
    int RangeIndex() const { return rangeIndex_; }
    int FrameNumber() const { return frameNumber_; }

private:
    void AskBeforeHook(int64_t hookTime);
    void FollowHookRanges(int64_t hookTime);
    void DecideHookAction(int64_t hookTime);
    bool FillBuffer(const AVFrame& picture, TPictureView& working, AVPixelFormat format, int w,
                    int h);
    bool ConvertToRgb(const TPictureView& working, TPictureView& rgb, AVPixelFormat format, int w,
                      int h, bool& stopHook);
    void ConvertFromRgb(const TPictureView& rgb, TPictureView& working, AVPixelFormat format, int w,
                        int h, bool& stopHook);
    void CallCustomHook(TPictureView& working, const TPictureView& rgb, AVPixelFormat format, int w,
                        int h, int64_t hookTime, bool& stopHook);
    void RunCustomHook(TPictureView& working, AVPixelFormat format, int w, int h, int64_t hookTime);
    void RunPlugins(TPictureView& working, AVPixelFormat format, int w, int h, int64_t hookTime);
    void Log(int level, const std::string& line) const {
        if (settings_.Log) settings_.Log(level, line);
    }

    TVideoPrepareSettings settings_;
    // The hooks' state: plug-ins still on, the last answer, the range reached, pictures seen.
    bool usePlugins_ = false;
    THookAction action_ = haContinue;
    int rangeIndex_ = 0;
    int frameNumber_ = 0;
    // Buffers (grown, never shrunk) and scalers of the hooks.
    AvBufferPtr buffer_;
    int bufferSize_ = 0;
    AvBufferPtr rgbBuffer_;
    int rgbBufferSize_ = 0;
    SwsContextPtr toRgb_, fromRgb_;
    std::unique_ptr<TBgrBitmap> bitmap_;
};

}  // namespace vellasto

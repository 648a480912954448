// Video pre-processing of every decoded picture, before any output stream sees it:
// deinterlacing, the before-hook and hook time ranges, frame-hook plug-ins, and the custom
// hook on a 24-bit BGR bitmap. The hooks, their buffers and scalers are the task's.
#pragma once

#include <cstdint>

#include "transcoder/custom_ffmpeg.h"

namespace vellasto {

// Prepares picture (decoded at pts, microseconds) in place; true when its planes now point
// into the task's hook buffer, which the next picture overwrites.
bool PrepareVideoFrame(TCustomFFmpeg& t, int64_t pts, AVFrame* picture);

}  // namespace vellasto

/*
 * Converts log levels between the option model and libavutil by thresholds, and applies one model
 * level to both the library, when its setter is bound, and the binding.
 */
#include "codecs/library_log_levels.h"

#include "codecs/codec_libraries.h"
#include "codecs/ffmpeg_includes.h"

namespace vellasto {

int ModelLevelOfLibraryLevel(int libraryLevel) {
    // Negative levels skip the mask: AV_LOG_QUIET, -8, would turn into 248 and count as trace.
    if (libraryLevel >= 0) libraryLevel &= 0xff;  // bits above carry colour hints
    if (libraryLevel < AV_LOG_PANIC) return -1;
    if (libraryLevel <= AV_LOG_ERROR) return 0;
    if (libraryLevel <= AV_LOG_INFO) return 1;
    if (libraryLevel <= AV_LOG_DEBUG) return 2;
    return 3;
}

int LibraryLogLevel(int modelLevel) {
    if (modelLevel < 0) return AV_LOG_QUIET;
    if (modelLevel == 0) return AV_LOG_ERROR;
    if (modelLevel == 1) return AV_LOG_INFO;
    if (modelLevel == 2) return AV_LOG_DEBUG;
    return AV_LOG_TRACE;
}

void SetLibraryLogLevel(int modelLevel) {
    if (ff::av_log_set_level) ff::av_log_set_level(LibraryLogLevel(modelLevel));
    SetCodecLogLevel(modelLevel);
}

}  // namespace vellasto

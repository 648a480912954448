/*
 * Steps a model level through thresholds to an AV_LOG_* value; the setter skips the library call
 * while its pointer is null, but still calls SetCodecLogLevel.
 */
#include "transcoder/library_log_level.h"

#include "codecs/codec_libraries.h"

namespace vellasto {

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

#include "codecs/library_log_levels.h"

#include "codecs/ffmpeg_includes.h"

namespace vellasto {

int ModelLevelOfLibraryLevel(int libraryLevel) {
    if (libraryLevel >= 0) libraryLevel &= 0xff;  // bits above carry colour hints
    if (libraryLevel < AV_LOG_PANIC) return -1;
    if (libraryLevel <= AV_LOG_ERROR) return 0;
    if (libraryLevel <= AV_LOG_INFO) return 1;
    if (libraryLevel <= AV_LOG_DEBUG) return 2;
    return 3;
}

}  // namespace vellasto

// The option model counts log levels the old way (-1 quiet, 0 error, 1 information, 2 debug,
// 3 everything); the bound libavutil logs with AV_LOG_* levels. LibraryLogLevel
// (transcoder/library_log_level.h) goes one way, this goes back.
#pragma once

namespace vellasto {

// The model level of a libavutil message level (flags above the low byte ignored):
// AV_LOG_QUIET -1, up to AV_LOG_ERROR 0, warnings and information 1, verbose and debug 2,
// trace 3.
int ModelLevelOfLibraryLevel(int libraryLevel);

}  // namespace vellasto

// The option model counts log levels the old way (-1 quiet, 0 error, 1 information, 2 debug,
// 3 everything); the bound libavutil logs with AV_LOG_* levels (-8 ... 56). These convert
// between the two.
#pragma once

namespace vellasto {

// The model level of a libavutil message level (flags above the low byte ignored):
// AV_LOG_QUIET -1, up to AV_LOG_ERROR 0, warnings and information 1, verbose and debug 2,
// trace 3.
int ModelLevelOfLibraryLevel(int libraryLevel);

// The AV_LOG_* value for a level of the option model.
int LibraryLogLevel(int modelLevel);

// Sets the library's log level and the shared level of the binding to modelLevel.
void SetLibraryLogLevel(int modelLevel);

}  // namespace vellasto

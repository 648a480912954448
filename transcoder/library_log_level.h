// The option model counts log levels as the old libraries did (-1 quiet, 0 error, 1 info,
// 2 debug, 3 and above everything); today's libraries use AV_LOG_* (-8 ... 56).
#pragma once

namespace vellasto {

// The AV_LOG_* value for a level of the option model.
int LibraryLogLevel(int modelLevel);

// Sets the library's log level and the shared level of the binding to modelLevel.
void SetLibraryLogLevel(int modelLevel);

}  // namespace vellasto

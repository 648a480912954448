// Size of a named file.
#pragma once

#include <cstdint>
#include <string>

namespace vellasto {

// The size in bytes of the regular file at `path` (symbolic links followed), or -1 when
// there is none: missing, unreadable, or not a regular file (a folder or a device such as
// /dev/null reports -1, so a caller that deletes empty outputs never removes one).
int64_t FileSizeByName(const std::string& path);

}  // namespace vellasto

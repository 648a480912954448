/*
 * Uses the error-code filesystem calls to confirm that a path names a regular file before asking
 * its size, turning failures into -1.
 */
#include "codecs/file_size.h"

#include <filesystem>

namespace vellasto {

int64_t FileSizeByName(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return -1;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return -1;
    return static_cast<int64_t>(size);
}

}  // namespace vellasto

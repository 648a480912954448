// Windows bitmap files: 24 bits per pixel, uncompressed, rows bottom first, each padded to a
// multiple of 4 bytes.
#pragma once

#include <string>

#include "preview/pictures.h"

namespace vellasto {

enum class BitmapWriteResult { Written, AlreadyExists, Failed };

// Creates `path` exclusively (an existing file is never touched) and writes the picture.
// On failure nothing is left behind; `error` receives the system's reason.
BitmapWriteResult WriteBitmapFile(const std::string& path, const RgbPicture& picture,
                                  std::string* error = nullptr);

}  // namespace vellasto

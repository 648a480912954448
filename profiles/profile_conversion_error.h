// The error raised when a settings item's leading number is not a decimal integer.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vellasto {

// Thrown by SettingsModel::ApplyFormatOptions (and the option rules under it) before any
// field of the record is written. The message is "'<text>' is not a valid integer value",
// <text> being the text that was read. The batch driver catches it and marks the row failed.
class ProfileConversionError : public std::runtime_error {
public:
    explicit ProfileConversionError(std::string_view text)
        : std::runtime_error("'" + std::string(text) + "' is not a valid integer value") {}
};

}  // namespace vellasto

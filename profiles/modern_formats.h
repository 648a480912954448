// How today's formats (after the catalogue) are written: container, encoders and the fixed
// encoder and container options. Their settings sets fill the combos; the Modern option rule
// reads this table.
#pragma once

#include <array>
#include <string_view>

namespace vellasto {

struct ModernFormat {
    std::string_view Name;          // the catalogue name
    std::string_view Container;     // the muxer's short name
    std::string_view VideoEncoder;  // empty: the output has no video
    std::string_view AudioEncoder;
    std::string_view VideoTag;  // four characters, or empty for the container's default
    // Lines of name=value given to the engine with every conversion.
    std::string_view FixedOptions;
    // Pictures keep the source's own timestamps in a millisecond time base, whatever the
    // frame-rate choice: none is duplicated or dropped, for a picture-exact archive.
    bool SourceTimestamps;
};

inline constexpr std::size_t kModernFormatCount = 7;

extern const std::array<ModernFormat, kModernFormatCount> ModernFormats;

// The row whose Name equals the text exactly, or nullptr.
const ModernFormat* FindModernFormat(std::string_view name);

}  // namespace vellasto

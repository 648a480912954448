#include "transcoder/options/legacy_option_names.h"

namespace vellasto {

namespace {
constexpr LegacyOptionName kLegacyOptionNames[] = {
    // Group-of-pictures size: "gop" became "g".
    {"gop", nullptr, "g", nullptr},
    // The MPEG-2 scan-offset codec flag became a private option of the mpeg2video encoder.
    {"flags", "+SCAN_OFFSET", "scan_offset", "1"},
    {"flags", "+scan_offset", "scan_offset", "1"},
};
}  // namespace

std::span<const LegacyOptionName> LegacyOptionNames() {
    return kLegacyOptionNames;
}

bool CurrentOptionName(const std::string& name, const std::string& value, std::string& newName,
                       std::string& newValue) {
    for (const auto& row : kLegacyOptionNames) {
        if (name != row.oldName) continue;
        if (row.oldValue && value != row.oldValue) continue;
        newName = row.newName;
        newValue = row.newValue ? row.newValue : value;
        return true;
    }
    return false;
}

}  // namespace vellasto

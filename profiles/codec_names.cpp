/*
 * Turns codec items from the settings into encoder names; both public functions share one lookup
 * and differ only in the table they pass.
 */
#include "profiles/codec_names.h"

#include "profiles/setting_text.h"

namespace vellasto {

namespace {

template <std::size_t N>
std::string MapCodecName(const std::array<CodecNameMapping, N>& table, std::string_view item) {
    std::string lower = LowerCase(item);
    // Table keys must be lower case: "AAC" becomes "aac" and yields "libfaac".
    for (const CodecNameMapping& mapping : table) {
        if (mapping.Item == lower) {
            return std::string(mapping.Engine);
        }
    }
    return lower;
}

}  // namespace

std::string EngineVideoCodecName(std::string_view item) {
    return MapCodecName(VideoCodecNames, item);
}

std::string EngineAudioCodecName(std::string_view item) {
    return MapCodecName(AudioCodecNames, item);
}

}  // namespace vellasto

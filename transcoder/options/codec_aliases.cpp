/*
 * Scans a small constant table for an exact, case-sensitive name; the returned pointer refers into
 * that table, so it stays valid and is not freed.
 */
#include "transcoder/options/codec_aliases.h"

namespace vellasto {

namespace {
constexpr CodecAlias kCodecAliases[] = {
    {"libfaac", "aac", false},
    {"vorbis", "libvorbis", true},
    {"libamr_nb", "libopencore_amrnb", false},
};
}  // namespace

std::span<const CodecAlias> CodecAliases() {
    return kCodecAliases;
}

const CodecAlias* FindCodecAlias(const std::string& oldName) {
    for (const auto& alias : kCodecAliases)
        if (oldName == alias.oldName) return &alias;
    return nullptr;
}

}  // namespace vellasto

// Encoder names of the old library generation that today's libavcodec no longer offers (or
// offers only as an experimental encoder), with the name that replaces them.
#pragma once

#include <span>
#include <string>

namespace vellasto {

struct CodecAlias {
    const char* oldName;
    const char* newName;
    // Also replace the old name when it is found but only as an experimental encoder.
    bool replaceExperimental;
};

std::span<const CodecAlias> CodecAliases();

// The replacement of an old name, or nullptr.
const CodecAlias* FindCodecAlias(const std::string& oldName);

// The encoder name whose absence from libavcodec is covered by the transcoder's own
// AMR-NB encoder (libopencore-amrnb linked directly).
inline constexpr const char* kOwnAmrNbEncoderName = "libamr_nb";

}  // namespace vellasto

#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/codec_aliases.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {
const AVCodec* LookUp(const std::string& name, bool encoder) {
    return encoder ? ff::avcodec_find_encoder_by_name(name.c_str())
                   : ff::avcodec_find_decoder_by_name(name.c_str());
}

// The codec of that name, or of its replacement when the name is an old one the library
// lacks (or offers only as an experimental encoder).
const AVCodec* Resolve(const std::string& name, bool encoder) {
    const AVCodec* codec = LookUp(name, encoder);
    if (const CodecAlias* alias = FindCodecAlias(name)) {
        const bool experimental = codec && (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0;
        if (!codec || (alias->replaceExperimental && experimental)) {
            if (const AVCodec* replacement = LookUp(alias->newName, encoder)) codec = replacement;
        }
    }
    return codec;
}
}  // namespace

const AVCodec* TCustomFFmpeg::FindNamedCodec(const std::string& Name, bool Encoder) {
    return Name.empty() ? nullptr : Resolve(Name, Encoder);
}

bool TCustomFFmpeg::FindCodec(const std::string& Name, AVMediaType Kind, bool Encoder,
                              AVCodecID& CodecID) {
    CodecID = AV_CODEC_ID_NONE;
    if (Name.empty()) return true;
    const char* role = Encoder ? "encoder" : "decoder";

    const AVCodec* codec = Resolve(Name, Encoder);
    if (!codec && Encoder && Name == kOwnAmrNbEncoderName && Kind == AVMEDIA_TYPE_AUDIO) {
        // No AMR-NB encoder in libavcodec: the run encodes it through libopencore-amrnb.
        CodecID = AV_CODEC_ID_AMR_NB;
        return true;
    }
    if (!codec) {
        FLastError = FormatText("Unknown %s '%s'", role, Name.c_str());
        return false;
    }
    if (codec->type != Kind) {
        FLastError = FormatText("Invalid %s type '%s'", role, Name.c_str());
        return false;
    }
    CodecID = codec->id;
    return true;
}

}  // namespace vellasto

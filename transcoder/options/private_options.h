// The object that holds the private options of a codec or container, or nullptr. Some
// codecs and muxers keep private data that is not an option object (no AVClass): the
// option functions must never be handed that.
#pragma once

#include "codecs/ffmpeg_includes.h"

namespace vellasto {

inline void* PrivateOptionsOf(AVCodecContext* codec) {
    return codec && codec->codec && codec->codec->priv_class ? codec->priv_data : nullptr;
}

inline void* PrivateOptionsOf(AVFormatContext* context) {
    if (!context || !context->priv_data) return nullptr;
    const AVClass* cls = context->oformat   ? context->oformat->priv_class
                         : context->iformat ? context->iformat->priv_class
                                            : nullptr;
    return cls ? context->priv_data : nullptr;
}

}  // namespace vellasto

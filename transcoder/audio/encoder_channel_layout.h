// The channel layout an audio encoder is opened with.
#pragma once

#include "codecs/ffmpeg_includes.h"

namespace vellasto {

// Encoders that store any layout as it is (FLAC and WAV's PCM record a channel mask). The
// others take the layouts they list, or only the usual layout of a channel count: AAC in
// MP4 has no code for 5.1 with side speakers, and Opus refuses it.
extern const AVCodecID kLayoutKeepingEncoders[5];

// Sets `layout` for an encoder of `channels` channels fed from a source laid out as
// `source`: the source's own when it has that many channels, names its speakers and the
// encoder (null: not known) stores it; else the usual layout of that count (kept when
// `layout` already is one of that count).
void ChooseEncoderLayout(const AVCodec* codec, int channels, const AVChannelLayout& source,
                         AVChannelLayout& layout);

}  // namespace vellasto

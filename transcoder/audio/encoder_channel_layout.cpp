/*
 * Settles the channel layout for an audio encoder, preferring the source's own speaker
 * arrangement. ChooseEncoderLayout first checks the source, then asks EncoderStores about the
 * codec, and falls back to the library's default layout for the channel count.
 */
#include "transcoder/audio/encoder_channel_layout.h"

#include <algorithm>
#include <iterator>

#include "codecs/codec_libraries.h"

namespace vellasto {

const AVCodecID kLayoutKeepingEncoders[5] = {AV_CODEC_ID_FLAC, AV_CODEC_ID_PCM_S16LE,
                                             AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S32LE,
                                             AV_CODEC_ID_PCM_F32LE};

namespace {

bool EncoderStores(const AVCodec& codec, const AVChannelLayout& wanted) {
    // A list published by the codec decides alone; the table of layout-keeping encoders is asked
    // only when there is none.
    if (codec.ch_layouts) {
        // The list ends at an entry with zero channels, not at a counted length.
        for (const AVChannelLayout* l = codec.ch_layouts; l->nb_channels; ++l)
            if (ff::av_channel_layout_compare(l, &wanted) == 0) return true;
        return false;
    }
    return std::find(std::begin(kLayoutKeepingEncoders), std::end(kLayoutKeepingEncoders),
                     codec.id) != std::end(kLayoutKeepingEncoders);
}

}  // namespace

void ChooseEncoderLayout(const AVCodec* codec, int channels, const AVChannelLayout& source,
                         AVChannelLayout& layout) {
    if (codec && source.nb_channels == channels && source.order == AV_CHANNEL_ORDER_NATIVE &&
        EncoderStores(*codec, source)) {
        if (ff::av_channel_layout_compare(&layout, &source) == 0) return;
        ff::av_channel_layout_uninit(&layout);
        // If the copy fails, control falls through to the default layout below.
        if (ff::av_channel_layout_copy(&layout, &source) >= 0) return;
    }
    if (layout.nb_channels != channels || layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        ff::av_channel_layout_uninit(&layout);
        ff::av_channel_layout_default(&layout, channels);
    }
}

}  // namespace vellasto

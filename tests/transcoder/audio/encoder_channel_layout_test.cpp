// The layout an audio encoder is opened with, for a 5.1 source with side speakers.
#include "transcoder/audio/encoder_channel_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "codecs/codec_libraries.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

std::string Describe(const AVChannelLayout& layout) {
    char text[64] = "";
    ff::av_channel_layout_describe(&layout, text, sizeof text);
    return text;
}

// The layout chosen for `encoder` with `channels` channels, starting from `start` channels
// of the usual layout (0: none yet).
std::string Chosen(AVCodecID encoder, int channels, const AVChannelLayout& source, int start) {
    const AVCodec* codec = ff::avcodec_find_encoder(encoder);
    EXPECT_NE(codec, nullptr);
    if (!codec) return "";
    AVChannelLayout layout{};
    if (start > 0) ff::av_channel_layout_default(&layout, start);
    ChooseEncoderLayout(codec, channels, source, layout);
    const std::string text = Describe(layout);
    ff::av_channel_layout_uninit(&layout);
    return text;
}

class EncoderChannelLayout : public ::testing::Test {
protected:
    void SetUp() override { test::RequireCodecLibraries(); }
    const AVChannelLayout side_ = AV_CHANNEL_LAYOUT_5POINT1;
};

TEST_F(EncoderChannelLayout, EncodersThatStoreAnyLayoutKeepTheSources) {
    for (AVCodecID id : kLayoutKeepingEncoders) {
        SCOPED_TRACE(ff::avcodec_get_name(id));
        EXPECT_EQ(Chosen(id, 6, side_, 6), "5.1(side)");
        EXPECT_EQ(Chosen(id, 6, side_, 0), "5.1(side)");
        // Mixed down: the usual layout of the count asked for.
        EXPECT_EQ(Chosen(id, 2, side_, 2), "stereo");
    }
}

TEST_F(EncoderChannelLayout, OthersKeepItOnlyWhenTheyListIt) {
    const AVChannelLayout unspecified = {AV_CHANNEL_ORDER_UNSPEC, 6, {}, nullptr};
    struct Case {
        const char* name;
        AVCodecID encoder;
        const AVChannelLayout* source;
        int start;
        const char* expected;
    };
    const Case cases[] = {
        {"AC-3 lists 5.1(side)", AV_CODEC_ID_AC3, &side_, 6, "5.1(side)"},
        {"AAC: MP4 has no code for side speakers", AV_CODEC_ID_AAC, &side_, 6, "5.1"},
        {"Opus refuses side speakers", AV_CODEC_ID_OPUS, &side_, 0, "5.1"},
        {"a source naming no speakers", AV_CODEC_ID_FLAC, &unspecified, 0, "5.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Chosen(c.encoder, 6, *c.source, c.start), c.expected);
    }
}

}  // namespace
}  // namespace vellasto

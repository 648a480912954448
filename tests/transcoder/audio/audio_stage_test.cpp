// The audio stage alone: decoded blocks in, packets out, no file.
#include "transcoder/audio/audio_stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/library_owners.h"
#include "tests/support/test_media.h"
#include "tests/transcoder/audio/tone_block.h"

namespace vellasto {
namespace {

using test::ToneBlock;

struct TSeenPacket {
    int64_t Pts;
    int64_t Duration;
    int Size;
    int StreamIndex;
    bool Key;
};

// Keeps what the stage hands out.
class TCollectedOutput final : public TStageOutput {
public:
    void Write(AVPacket* pkt) override {
        Packets.push_back({pkt->pts, pkt->duration, pkt->size, pkt->stream_index,
                           (pkt->flags & AV_PKT_FLAG_KEY) != 0});
        ff::av_packet_unref(pkt);
    }
    void Log(int, const std::string& line) override { Lines.push_back(line); }

    std::vector<TSeenPacket> Packets;
    std::vector<std::string> Lines;
};

class AudioStage : public ::testing::Test {
protected:
    void SetUp() override { test::RequireCodecLibraries(); }

    // An MP2 encoder (1152-sample frames, no short last frame) at 44.1 kHz stereo, opened
    // the way the run opens it: the stage's converter first, then the encoder.
    void OpenMp2(const TAudioStageSettings& settings) {
        const AVCodec* codec = ff::avcodec_find_encoder(AV_CODEC_ID_MP2);
        ASSERT_NE(codec, nullptr);
        enc_.reset(ff::avcodec_alloc_context3(codec));
        enc_->sample_rate = 44100;
        ff::av_channel_layout_default(&enc_->ch_layout, 2);
        enc_->sample_fmt = AV_SAMPLE_FMT_S16;
        enc_->bit_rate = 128000;
        enc_->time_base = AVRational{1, 44100};
        stage_.Open(enc_.get(), 256);
        ASSERT_EQ(ff::avcodec_open2(enc_.get(), codec, nullptr), 0);
        stage_.Start(settings, 3, &streamTimeBase_, false);
    }

    CodecContextPtr enc_;
    TAudioStage stage_;
    AVRational streamTimeBase_{1, 90000};
    TCollectedOutput out_;
};

TEST_F(AudioStage, WholeFramesInOrderAndTheTailCompletedWithSilence) {
    OpenMp2(TAudioStageSettings{});
    int isStart = 1;
    // Ten blocks of 1000 samples, timed by the input's clock: 8 whole frames, then 784
    // samples that the flush completes to a ninth.
    for (int i = 0; i < 10; ++i)
        stage_.Encode(*ToneBlock(1000, 44100, 2), i * 1000 * 1000000LL / 44100, isStart, out_);
    EXPECT_EQ(stage_.Figures().FrameNumber, 8);
    EXPECT_EQ(stage_.Figures().SyncPts, 8 * 1152);
    stage_.Flush(out_);
    EXPECT_EQ(stage_.Figures().FrameNumber, 9);
    EXPECT_EQ(stage_.Figures().SyncPts, 10000);

    ASSERT_EQ(out_.Packets.size(), 9u);
    for (size_t i = 0; i < out_.Packets.size(); ++i) {
        const TSeenPacket& p = out_.Packets[i];
        EXPECT_EQ(p.StreamIndex, 3);
        // Encoder time (samples, less the encoder's delay) in the stream's time base.
        const int64_t samples = static_cast<int64_t>(i) * 1152 - enc_->initial_padding;
        EXPECT_EQ(p.Pts, ff::av_rescale(samples, 90000, 44100)) << i;
        EXPECT_GT(p.Size, 0);
    }
    EXPECT_TRUE(out_.Lines.empty());
}

TEST_F(AudioStage, LateStartIsPaddedWithSilenceAndLogged) {
    TAudioStageSettings settings;
    settings.SyncMethod = 1;
    settings.Verbose = 3;
    OpenMp2(settings);
    int isStart = 1;
    // The first sound comes half a second into the input: the output starts with 22050
    // samples of silence, so that it stays in step with the picture.
    stage_.Encode(*ToneBlock(1000, 44100, 2), 500000, isStart, out_);
    EXPECT_EQ(isStart, 0);
    ASSERT_EQ(out_.Lines.size(), 1u);
    EXPECT_EQ(out_.Lines[0], "adding 22050 audio samples of silence");
    EXPECT_EQ(stage_.Figures().FrameNumber, (22050 + 1000) / 1152);
    ASSERT_FALSE(out_.Packets.empty());
    EXPECT_EQ(out_.Packets[0].Pts, ff::av_rescale(-enc_->initial_padding, 90000, 44100));
}

TEST_F(AudioStage, RecordingTimeEndsTheOutput) {
    TAudioStageSettings settings;
    settings.RecordingTime = 100000;  // 0.1 s: 4410 samples
    OpenMp2(settings);
    int isStart = 1;
    for (int i = 0; i < 10; ++i)
        stage_.Encode(*ToneBlock(1000, 44100, 2), i * 1000 * 1000000LL / 44100, isStart, out_);
    stage_.Flush(out_);
    EXPECT_EQ(stage_.Figures().SyncPts, 4410);
    EXPECT_EQ(out_.Packets.size(), 4u);  // 4410 samples: three frames and a completed fourth
}

TEST_F(AudioStage, AmrNbFramesAreKeyPacketsShiftedByTheEncoderDelay) {
    enc_.reset(ff::avcodec_alloc_context3(nullptr));
    enc_->sample_rate = TAmrNbEncoder::kSampleRate;
    ff::av_channel_layout_default(&enc_->ch_layout, 1);
    enc_->sample_fmt = AV_SAMPLE_FMT_S16;
    enc_->frame_size = TAmrNbEncoder::kFrameSize;
    enc_->time_base = AVRational{1, TAmrNbEncoder::kSampleRate};
    stage_.UseAmrNb();
    ASSERT_TRUE(stage_.AmrNb()->Open(12200));
    stage_.Open(enc_.get(), 256);
    streamTimeBase_ = AVRational{1, TAmrNbEncoder::kSampleRate};
    stage_.Start(TAudioStageSettings{}, 0, &streamTimeBase_, false);

    int isStart = 1;
    // 44.1 kHz stereo in: the converter makes 8 kHz mono, 160 samples a packet.
    for (int i = 0; i < 4; ++i)
        stage_.Encode(*ToneBlock(4410, 44100, 2), i * 100000LL, isStart, out_);
    stage_.Flush(out_);
    ASSERT_GE(out_.Packets.size(), 19u);  // 3200 samples and what the resampler held
    for (size_t i = 0; i < out_.Packets.size(); ++i) {
        const TSeenPacket& p = out_.Packets[i];
        EXPECT_EQ(p.Pts,
                  static_cast<int64_t>(i) * TAmrNbEncoder::kFrameSize - TAmrNbEncoder::kDelay);
        EXPECT_EQ(p.Duration, TAmrNbEncoder::kFrameSize);
        EXPECT_EQ(p.Size, 32);  // 12.2 kbit/s
        EXPECT_TRUE(p.Key);
    }
}

}  // namespace
}  // namespace vellasto

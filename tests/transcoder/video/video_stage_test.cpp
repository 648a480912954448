// The video stage alone: decoded pictures in, packets out, no file.
#include "transcoder/video/video_stage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/library_owners.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// Keeps the packets' times and the log lines the stage hands out.
class TCollectedOutput final : public TStageOutput {
public:
    void Write(AVPacket* pkt) override {
        Pts.push_back(pkt->pts);
        EXPECT_EQ(pkt->stream_index, 1);
        EXPECT_GT(pkt->size, 0);
        ff::av_packet_unref(pkt);
    }
    void Log(int, const std::string& line) override { Lines.push_back(line); }

    std::vector<int64_t> Pts;
    std::vector<std::string> Lines;
};

class TPace final : public TRunPace {
public:
    void WaitWhilePaused() override {}
    bool StopRequested() const override { return stop; }
    bool stop = false;
};

class VideoStage : public ::testing::Test {
protected:
    void SetUp() override { test::RequireCodecLibraries(); }

    // A 320x240 decoder's pictures into an MPEG-4 encoder at 25 frames a second, of
    // width x height (scaled when it differs).
    void Open(const TVideoStageSettings& settings, int width = 320, int height = 240) {
        dec_.reset(ff::avcodec_alloc_context3(nullptr));
        dec_->width = 320;
        dec_->height = 240;
        dec_->pix_fmt = AV_PIX_FMT_YUV420P;
        const AVCodec* codec = ff::avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        ASSERT_NE(codec, nullptr);
        enc_.reset(ff::avcodec_alloc_context3(codec));
        enc_->width = width;
        enc_->height = height;
        enc_->pix_fmt = AV_PIX_FMT_YUV420P;
        enc_->time_base = AVRational{1, 25};
        enc_->bit_rate = 400000;
        stage_.Open(*dec_, enc_.get(), TVideoConverter::TSettings{});
        ASSERT_EQ(ff::avcodec_open2(enc_.get(), codec, nullptr), 0);
        stage_.Start(settings, 1, &streamTimeBase_, false);
    }

    // A grey picture decoded at `ms` milliseconds, lasting 40 ms.
    TVideoResult Picture(int64_t ms) {
        FramePtr frame(ff::av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = 320;
        frame->height = 240;
        EXPECT_EQ(ff::av_frame_get_buffer(frame.get(), 0), 0);
        for (int p = 0; p < 3; ++p)
            std::memset(frame->data[p], 128, frame->linesize[p] * (p ? 120 : 240));
        TVideoInput in;
        in.Picture = frame.get();
        in.SyncPts = in.Pts = ms * 1000;
        in.NextPts = in.Pts + 40000;
        in.MaxStepSeconds = 60;
        return stage_.Encode(in, pace_, out_);
    }

    CodecContextPtr dec_, enc_;
    TVideoStage stage_;
    AVRational streamTimeBase_{1, 90000};
    TPace pace_;
    TCollectedOutput out_;
};

// Frame times in the stream's time base (3600 ticks a frame at 25 fps).
std::vector<int64_t> Frames(int count) {
    std::vector<int64_t> pts;
    for (int i = 0; i < count; ++i) pts.push_back(i * 3600LL);
    return pts;
}

TEST_F(VideoStage, ConstantRateFillsGapsWithThePreviousPictureAndDropsLateOnes) {
    TVideoStageSettings settings;
    settings.SyncMethod = 1;
    settings.Verbose = 3;
    Open(settings);
    EXPECT_EQ(Picture(0).Duplicated, 0);
    EXPECT_EQ(Picture(40).Duplicated, 0);
    // Two frames later: the frame between shows the previous picture again.
    EXPECT_EQ(Picture(120).Duplicated, 1);
    // Before the next frame's time: nothing of it is output.
    EXPECT_EQ(Picture(100).Dropped, 1);
    // The last picture lasts to its own end: frames 4 and 5 (up to 200 ms).
    Picture(160);
    EXPECT_EQ(stage_.Flush(pace_, out_).Duplicated, 0);
    EXPECT_EQ(stage_.Figures().FrameNumber, 5);
    EXPECT_EQ(stage_.Figures().SyncPts, 5);
    EXPECT_EQ(out_.Pts, Frames(5));
    EXPECT_EQ(out_.Lines, (std::vector<std::string>{"*** 1 dup!", "*** drop!"}));
}

TEST_F(VideoStage, TheFrameLimitEndsTheOutput) {
    TVideoStageSettings settings;
    settings.SyncMethod = 1;
    settings.MaxFrames = 3;
    Open(settings);
    for (int i = 0; i < 6; ++i) Picture(40 * i);
    stage_.Flush(pace_, out_);
    EXPECT_EQ(out_.Pts, Frames(3));
}

TEST_F(VideoStage, AStopRequestEndsThePicturesFrames) {
    TVideoStageSettings settings;
    settings.SyncMethod = 1;
    Open(settings);
    Picture(0);
    pace_.stop = true;
    // Three frames late: neither the copies of the previous picture nor this one are made.
    EXPECT_EQ(Picture(160).FrameSize, 0);
    EXPECT_EQ(stage_.Figures().FrameNumber, 1);
}

TEST_F(VideoStage, PicturesAreScaledToTheEncodersSize) {
    Open(TVideoStageSettings{}, 160, 120);
    Picture(0);
    Picture(40);
    stage_.Flush(pace_, out_);
    EXPECT_EQ(out_.Pts, Frames(2));
    EXPECT_EQ(stage_.Figures().FrameNumber, 2);
}

TEST_F(VideoStage, ABrokenTimestampIsFollowedNotFilled) {
    TVideoStageSettings settings;
    settings.SyncMethod = 1;
    settings.Verbose = 3;
    Open(settings);
    Picture(0);
    // Far beyond the longest step a picture may take: timed as the next frame, and later
    // pictures from it.
    EXPECT_EQ(Picture(600000).Duplicated, 0);
    EXPECT_EQ(Picture(600040).Duplicated, 0);
    stage_.Flush(pace_, out_);
    EXPECT_EQ(out_.Pts, Frames(3));
    ASSERT_EQ(out_.Lines.size(), 1u);
    EXPECT_EQ(out_.Lines[0].rfind("*** video timestamp jump of", 0), 0u) << out_.Lines[0];
}

}  // namespace
}  // namespace vellasto

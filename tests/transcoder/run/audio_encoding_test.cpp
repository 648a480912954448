// The run's audio stages alone, blocks in: encoded by the loop's thread into a sink, and
// owned by the audio worker with the results handed back in jobs, they give the same
// packets, figures and log lines, output stream by output stream.
#include "transcoder/run/audio_encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/test_media.h"
#include "tests/transcoder/audio/tone_block.h"
#include "transcoder/run/audio_worker.h"

namespace vellasto {
namespace {

// Output streams by table index, and the input streams that feed and time them.
constexpr int kLoudOutput = 0;    // MP2 of input 0, timed by input 0
constexpr int kIdleOutput = 1;    // MP2 of input 1, which sends nothing
constexpr int kSpeechOutput = 2;  // AMR-NB of input 0, timed by input 1
constexpr int kBlocks = 12;
constexpr int kBlockSamples = 1000;

// What the stages handed out, in order.
struct TSeen {
    // output stream, pts, dts, duration, bytes
    std::vector<std::tuple<int, int64_t, int64_t, int64_t, std::string>> Packets;
    // output stream, frames, output position
    std::vector<std::tuple<int, int, int64_t>> Figures;
    std::vector<std::string> Lines;

    void Packet(int output, const AVPacket* pkt) {
        Packets.emplace_back(
            output, pkt->pts, pkt->dts, pkt->duration,
            std::string(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size)));
    }
    void Figure(int output, const TStreamFigures& f) {
        Figures.emplace_back(output, f.FrameNumber, f.SyncPts);
    }
    size_t PacketsOf(int output) const {
        size_t n = 0;
        for (const auto& p : Packets) n += std::get<0>(p) == output;
        return n;
    }
    // The results of one job, as they would be written.
    void Take(const TAudioJob& job) {
        ASSERT_FALSE(job.Failed) << job.Error;
        for (const auto& [level, line] : job.LogLines) Lines.push_back(line);
        for (const auto& [output, figures] : job.Figures) Figure(output, figures);
        for (const auto& [output, pkt] : job.Packets) Packet(output, pkt.get());
    }
};

class TSeenSink final : public TAudioSink {
public:
    explicit TSeenSink(TSeen& seen) : seen_(seen) {}
    void Write(int outputIndex, AVPacket* pkt) override {
        seen_.Packet(outputIndex, pkt);
        ff::av_packet_unref(pkt);
    }
    void Log(int, const std::string& line) override { seen_.Lines.push_back(line); }
    void Figures(int outputIndex, const TStreamFigures& figures) override {
        seen_.Figure(outputIndex, figures);
    }

private:
    TSeen& seen_;
};

// Opens the stages the way the run does, each on an encoder of its own.
class TStages {
public:
    std::unique_ptr<TAudioEncoding> Make() {
        auto encoding = std::make_unique<TAudioEncoding>();
        TAudioStageSettings settings;
        settings.SyncMethod = 1;  // a late first sound is padded
        settings.Verbose = 3;     // and said
        encoding->Add(kLoudOutput, 0, 0, Mp2(settings, kLoudOutput));
        encoding->Add(kIdleOutput, 1, 1, Mp2(settings, kIdleOutput));
        encoding->Add(kSpeechOutput, 0, 1, AmrNb(kSpeechOutput));
        return encoding;
    }

private:
    std::unique_ptr<TAudioStage> Mp2(const TAudioStageSettings& settings, int streamIndex) {
        const AVCodec* codec = ff::avcodec_find_encoder(AV_CODEC_ID_MP2);
        EXPECT_NE(codec, nullptr);
        CodecContextPtr& enc = encoders_.emplace_back(ff::avcodec_alloc_context3(codec));
        enc->sample_rate = 44100;
        ff::av_channel_layout_default(&enc->ch_layout, 2);
        enc->sample_fmt = AV_SAMPLE_FMT_S16;
        enc->bit_rate = 128000;
        enc->time_base = AVRational{1, 44100};
        auto stage = std::make_unique<TAudioStage>();
        stage->Open(enc.get(), 256);
        EXPECT_EQ(ff::avcodec_open2(enc.get(), codec, nullptr), 0);
        stage->Start(settings, streamIndex, &timeBase_, false);
        return stage;
    }
    std::unique_ptr<TAudioStage> AmrNb(int streamIndex) {
        CodecContextPtr& enc = encoders_.emplace_back(ff::avcodec_alloc_context3(nullptr));
        enc->sample_rate = TAmrNbEncoder::kSampleRate;
        ff::av_channel_layout_default(&enc->ch_layout, 1);
        enc->sample_fmt = AV_SAMPLE_FMT_S16;
        enc->frame_size = TAmrNbEncoder::kFrameSize;
        enc->time_base = AVRational{1, TAmrNbEncoder::kSampleRate};
        auto stage = std::make_unique<TAudioStage>();
        stage->UseAmrNb();
        EXPECT_TRUE(stage->AmrNb()->Open(12200));
        stage->Open(enc.get(), 256);
        stage->Start(TAudioStageSettings{}, streamIndex, &timeBase_, false);
        return stage;
    }

    std::vector<CodecContextPtr> encoders_;
    AVRational timeBase_{1, 90000};
};

// The clocks of both input streams at block n: input 0's sound starts half a second late,
// input 1 runs a little ahead of it.
std::vector<int64_t> ClocksAt(int n) {
    const int64_t input0 = 500000 + n * kBlockSamples * 1000000LL / 44100;
    return {input0, input0 + 20000};
}

TEST(AudioEncoding, WorkerOwnedStagesGiveWhatTheLoopsThreadGives) {
    test::RequireCodecLibraries();

    TStages loopStages;
    std::unique_ptr<TAudioEncoding> encoding = loopStages.Make();
    TSeen direct;
    TSeenSink sink(direct);
    for (int n = 0; n < kBlocks; ++n)
        encoding->Encode(0, *test::ToneBlock(kBlockSamples, 44100, 2, n * kBlockSamples),
                         ClocksAt(n), sink);
    encoding->Flush(0, sink);
    const TSeen flushed = direct;
    encoding->Flush(0, sink);  // each stage gives its tail once
    EXPECT_EQ(direct.Packets.size(), flushed.Packets.size());
    EXPECT_EQ(direct.Figures.size(), flushed.Figures.size());

    TStages workerStages;
    TSeen threaded;
    {
        TAudioWorker worker;
        worker.Own(workerStages.Make());
        std::vector<std::unique_ptr<TAudioJob>> jobs;
        for (int n = 0; n <= kBlocks + 1; ++n) {
            auto& job = jobs.emplace_back(std::make_unique<TAudioJob>());
            if (n < kBlocks) {
                job->Clocks = ClocksAt(n);
                job->Block = test::ToneBlock(kBlockSamples, 44100, 2, n * kBlockSamples);
            }  // else the end: flushed, twice
            worker.Submit(job.get());
        }
        worker.WaitFor(*jobs.back());
        for (const auto& job : jobs) {
            EXPECT_FALSE(job->Block) << "the block is let go once encoded";
            threaded.Take(*job);
        }
    }

    EXPECT_EQ(threaded.Packets, direct.Packets);
    EXPECT_EQ(threaded.Figures, direct.Figures);
    EXPECT_EQ(threaded.Lines, direct.Lines);
    // Both fed stages made packets; the one of the silent input made none.
    EXPECT_GT(direct.PacketsOf(kLoudOutput), 0u);
    EXPECT_GT(direct.PacketsOf(kSpeechOutput), 0u);
    EXPECT_EQ(direct.PacketsOf(kIdleOutput), 0u);
    ASSERT_FALSE(direct.Lines.empty());
    EXPECT_EQ(direct.Lines.front(), "adding 22050 audio samples of silence");
    // The loud stage after the flush: the silence and every sample out, the tail completed
    // to a whole frame.
    std::tuple<int, int, int64_t> loud{}, speech{};
    for (const auto& f : direct.Figures) (std::get<0>(f) == kLoudOutput ? loud : speech) = f;
    const int64_t samples = 22050 + kBlocks * kBlockSamples;
    EXPECT_EQ(std::get<2>(loud), samples);
    EXPECT_EQ(std::get<1>(loud), (samples + 1151) / 1152);
    // The speech stage goes by input 1's clock: 0.52 s of silence first (22932 samples at
    // 44.1 kHz), 34932 samples in all, 6337 at 8 kHz: 40 frames of 160 (39 by input 0's).
    EXPECT_EQ(std::get<1>(speech), 40);
}

}  // namespace
}  // namespace vellasto

// The ordered writer alone, packets in: what the muxer receives from the loop and from audio
// jobs finished on the worker, against the same packets written by one thread.
#include "transcoder/run/ordered_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_media.h"
#include "transcoder/ffmpeg_exception.h"

namespace vellasto {
namespace {

constexpr int kAudioPacketsPerJob = 2;

// A muxer writing into memory, with a picture stream (0) and a sound stream (1).
class MemoryOutput {
public:
    explicit MemoryOutput(const char* format) {
        if (ff::avformat_alloc_output_context2(&file_, nullptr, format, nullptr) < 0)
            throw std::runtime_error("no muxer");
        constexpr int kBufferSize = 4096;
        auto* buffer = static_cast<unsigned char*>(ff::av_malloc(kBufferSize));
        file_->pb = ff::avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &Append, nullptr);
        AVStream* video = ff::avformat_new_stream(file_, nullptr);
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
        video->codecpar->width = 4;
        video->codecpar->height = 4;
        video->codecpar->format = AV_PIX_FMT_GRAY8;
        video->time_base = AVRational{1, 25};
        AVStream* audio = ff::avformat_new_stream(file_, nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->sample_rate = 8000;
        ff::av_channel_layout_default(&audio->codecpar->ch_layout, 1);
        audio->time_base = AVRational{1, 50};
        if (ff::avformat_write_header(file_, nullptr) < 0) throw std::runtime_error("no header");
        for (int i = 0; i < 2; ++i) {
            streams_[i].Index = i;
            streams_[i].File = file_;
            streams_[i].Stream = file_->streams[i];
        }
    }
    ~MemoryOutput() {
        if (!file_) return;
        ff::av_free(file_->pb->buffer);
        ff::avio_context_free(&file_->pb);
        ff::avformat_free_context(file_);
    }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    AVFormatContext* File() const { return file_; }
    TOutputStream& Stream(int index) { return streams_[index]; }
    std::vector<TOutputStream*> Streams() { return {&streams_[0], &streams_[1]}; }
    const std::string& Bytes() {
        ff::avio_flush(file_->pb);
        return bytes_;
    }

private:
    static int Append(void* opaque, uint8_t* data, int size) {
        static_cast<MemoryOutput*>(opaque)->bytes_.append(reinterpret_cast<const char*>(data),
                                                          static_cast<size_t>(size));
        return size;
    }
    AVFormatContext* file_ = nullptr;
    TOutputStream streams_[2];
    std::string bytes_;
};

// A packet of stream index at dts (its own time base), size bytes of value.
PacketPtr MakePacket(int index, int64_t dts, int size) {
    PacketPtr pkt(ff::av_packet_alloc());
    if (ff::av_new_packet(pkt.get(), size) < 0) throw std::runtime_error("no packet");
    std::fill_n(pkt->data, size, static_cast<uint8_t>(dts + 16 * index));
    pkt->stream_index = index;
    pkt->pts = pkt->dts = dts;
    pkt->duration = 1;
    return pkt;
}

constexpr int kAudioStream = 1;  // table index of MemoryOutput's sound stream

// The block number of a job: its input's clock.
int64_t BlockOf(const TAudioJob& job) {
    return job.Clocks.at(0);
}

// What an audio job makes for block n: two sound packets, each one frame of the picture
// clock.
void MakeAudioPackets(TAudioJob& job) {
    const int64_t block = BlockOf(job);
    for (int k = 0; k < kAudioPacketsPerJob; ++k) {
        PacketPtr pkt = MakePacket(kAudioStream, block * kAudioPacketsPerJob + k, 32);
        job.AudioBytes += pkt->size;
        job.Packets.emplace_back(kAudioStream, std::move(pkt));
    }
    TStreamFigures figures;
    figures.FrameNumber = static_cast<int>(block) + 1;
    job.Figures.emplace_back(kAudioStream, figures);
    job.LogLines.emplace_back(1, "block " + std::to_string(block));
}

// Stands for the audio stages on the worker; breaks on the first block when asked to.
class TMadeUpAudio final : public TAudioJobRunner {
public:
    explicit TMadeUpAudio(bool failFirst = false) : failFirst_(failFirst) {}
    void Run(TAudioJob& job) override {
        MakeAudioPackets(job);
        if (failFirst_ && BlockOf(job) == 0) throw FFMpegException("encoder broke");
    }

private:
    bool failFirst_;
};

std::unique_ptr<TAudioJob> AudioJob(int64_t block) {
    auto job = std::make_unique<TAudioJob>();
    job->Clocks = {block};
    return job;
}

TEST(OrderedWriter, WorkerOutputMatchesTheOneThreadOrder) {
    test::RequireCodecLibraries();
    constexpr int kPictures = 40;
    // One thread: each picture, then the sound of the same moment, written as made.
    MemoryOutput direct("framemd5");
    TRunCounters directCounters;
    TOrderedWriter one({direct.File()}, direct.Streams(), directCounters, nullptr, nullptr);
    for (int i = 0; i < kPictures; ++i) {
        PacketPtr picture = MakePacket(0, i, 16);
        one.Write(direct.Stream(0), picture.get());
        std::unique_ptr<TAudioJob> job = AudioJob(i);
        MakeAudioPackets(*job);
        for (auto& [index, pkt] : job->Packets) one.Write(direct.Stream(index), pkt.get());
    }
    ASSERT_EQ(one.Finish(), "");

    // The sound made on the worker, which waits until jobs gather: pictures wait behind it.
    MemoryOutput threaded("framemd5");
    TRunCounters counters;
    std::vector<std::string> log;
    TOrderedWriter writer(
        {threaded.File()}, threaded.Streams(), counters,
        [&](int, const std::string& line) { log.push_back(line); }, nullptr);
    TAudioWorker worker;
    worker.Own(std::make_unique<TMadeUpAudio>());
    writer.UseWorker(&worker);
    for (int i = 0; i < kPictures; ++i) {
        PacketPtr picture = MakePacket(0, i, 16);
        writer.Write(threaded.Stream(0), picture.get());
        writer.Submit(AudioJob(i));
        if (i == 0) {
            // The first job is unfinished: the next picture is kept, not written.
            PacketPtr next = MakePacket(0, ++i, 16);
            writer.Write(threaded.Stream(0), next.get());
            EXPECT_EQ(writer.MediaPacketsWritten(), 1);
            writer.Submit(AudioJob(i));
        }
    }
    writer.WritePending(0);
    EXPECT_EQ(writer.JobsPending(), 0u);
    ASSERT_EQ(writer.Finish(), "");

    EXPECT_EQ(threaded.Bytes(), direct.Bytes());
    EXPECT_EQ(writer.MediaPacketsWritten(), kPictures * (1 + kAudioPacketsPerJob));
    EXPECT_EQ(counters.AudioSize, kPictures * kAudioPacketsPerJob * 32);
    EXPECT_EQ(threaded.Stream(1).Figures.FrameNumber, kPictures);
    ASSERT_EQ(log.size(), static_cast<size_t>(kPictures));
    EXPECT_EQ(log.front(), "block 0");
    EXPECT_EQ(log.back(), "block " + std::to_string(kPictures - 1));
}

TEST(OrderedWriter, TrailerIsWrittenOnce) {
    test::RequireCodecLibraries();
    MemoryOutput output("nut");
    TRunCounters counters;
    TOrderedWriter writer({output.File()}, output.Streams(), counters, nullptr, nullptr);
    for (int i = 0; i < 5; ++i) {
        PacketPtr picture = MakePacket(0, i, 16);
        writer.Write(output.Stream(0), picture.get());
    }
    ASSERT_EQ(writer.Finish(), "");
    const size_t ended = output.Bytes().size();
    EXPECT_GT(ended, 0u);
    EXPECT_EQ(writer.Finish(), "");
    EXPECT_EQ(output.Bytes().size(), ended);
}

TEST(OrderedWriter, PendingPacketsAreFlushedOrDiscardedAtTheEnd) {
    test::RequireCodecLibraries();
    struct Case {
        const char* name;
        bool failJob;  // the first job fails: its packets go, then the run ends
    };
    for (const Case& c : {Case{"flushed when stopped", false}, Case{"failed job", true}}) {
        MemoryOutput output("framemd5");
        TRunCounters counters;
        TOrderedWriter writer({output.File()}, output.Streams(), counters, nullptr, nullptr);
        TAudioWorker worker;
        worker.Own(std::make_unique<TMadeUpAudio>(c.failJob));
        writer.UseWorker(&worker);
        writer.Submit(AudioJob(0));
        for (int i = 0; i < 3; ++i) {
            PacketPtr picture = MakePacket(0, i, 16);
            writer.Write(output.Stream(0), picture.get());
        }
        EXPECT_EQ(writer.MediaPacketsWritten(), 0) << c.name;
        if (!c.failJob) {
            writer.WritePending(0);
            EXPECT_EQ(writer.MediaPacketsWritten(), kAudioPacketsPerJob + 3) << c.name;
            continue;
        }
        try {
            writer.WritePending(0);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FFMpegException& e) {
            EXPECT_STREQ(e.what(), "encoder broke");
        }
        // The failed job's packets went; the pictures behind it are dropped with the run.
        EXPECT_EQ(writer.MediaPacketsWritten(), kAudioPacketsPerJob) << c.name;
        writer.DiscardPending();
        writer.WritePending(0);
        EXPECT_EQ(writer.MediaPacketsWritten(), kAudioPacketsPerJob) << c.name;
    }
}

}  // namespace
}  // namespace vellasto

/*
 * Passes decoded audio blocks through the stages fed by their input stream and hands packets, log
 * lines and figures to a sink. Encode and Flush pick stages by source index and wrap the sink so
 * that a stage's output carries its output index. Run does the same for a queued job, with a sink
 * that stores the results in that job. Stages fed by one input share its start flag.
 */
#include "transcoder/run/audio_encoding.h"

#include <utility>

#include "transcoder/ffmpeg_exception.h"

namespace vellasto {

namespace {

// One stage's results, tagged with its output stream.
class TTaggedOutput final : public TStageOutput {
public:
    TTaggedOutput(TAudioSink& sink, int outputIndex) : sink_(sink), outputIndex_(outputIndex) {}
    void Write(AVPacket* pkt) override { sink_.Write(outputIndex_, pkt); }
    void Log(int level, const std::string& line) override { sink_.Log(level, line); }

private:
    TAudioSink& sink_;
    int outputIndex_;
};

// A job's results, kept in the job.
class TJobSink final : public TAudioSink {
public:
    explicit TJobSink(TAudioJob& job) : job_(job) {}
    void Write(int outputIndex, AVPacket* pkt) override {
        // Counted before the move below, which blanks pkt and its size.
        job_.AudioBytes += pkt->size;
        PacketPtr kept(ff::av_packet_alloc());
        if (!kept) throw FFMpegException("Out of memory");
        ff::av_packet_move_ref(kept.get(), pkt);
        job_.Packets.emplace_back(outputIndex, std::move(kept));
    }
    void Log(int level, const std::string& line) override {
        job_.LogLines.emplace_back(level, line);
    }
    void Figures(int outputIndex, const TStreamFigures& figures) override {
        job_.Figures.emplace_back(outputIndex, figures);
    }

private:
    TAudioJob& job_;
};

}  // namespace

void TAudioEncoding::Add(int outputIndex, int sourceIndex, int syncIndex,
                         std::unique_ptr<TAudioStage> stage) {
    TEntry entry;
    entry.OutputIndex = outputIndex;
    entry.SourceIndex = sourceIndex;
    entry.SyncIndex = syncIndex;
    entry.Stage = std::move(stage);
    stages_.push_back(std::move(entry));
    // New slots start at 1, first sound still to come. Source 2 on an empty table makes three
    // slots; a second stage on source 2 leaves them unchanged.
    if (isStart_.size() <= static_cast<size_t>(sourceIndex))
        isStart_.resize(static_cast<size_t>(sourceIndex) + 1, 1);
}

void TAudioEncoding::Encode(int inputIndex, const AVFrame& block,
                            const std::vector<int64_t>& clocks, TAudioSink& sink) {
    for (TEntry& e : stages_) {
        if (e.SourceIndex != inputIndex) continue;
        TTaggedOutput out(sink, e.OutputIndex);
        // at() throws when clocks has no entry for the stage's sync stream.
        e.Stage->Encode(block, clocks.at(static_cast<size_t>(e.SyncIndex)),
                        isStart_[static_cast<size_t>(inputIndex)], out);
        sink.Figures(e.OutputIndex, e.Stage->Figures());
    }
}

void TAudioEncoding::Flush(int inputIndex, TAudioSink& sink) {
    for (TEntry& e : stages_) {
        if (e.SourceIndex != inputIndex || e.Flushed) continue;
        // Set before the flush, so a stage whose flush throws is not flushed again.
        e.Flushed = true;
        TTaggedOutput out(sink, e.OutputIndex);
        e.Stage->Flush(out);
        sink.Figures(e.OutputIndex, e.Stage->Figures());
    }
}

void TAudioEncoding::Run(TAudioJob& job) {
    TJobSink sink(job);
    if (job.Block) {
        Encode(job.InputIndex, *job.Block, job.Clocks, sink);
        // Lets go of the samples now, since the job lives on until its results are written.
        job.Block.reset();
    } else {
        Flush(job.InputIndex, sink);
    }
}

}  // namespace vellasto

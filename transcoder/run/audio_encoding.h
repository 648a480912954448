// The encoded audio output streams of a run: each stage with the input stream it takes
// blocks from, the input stream whose clock times it and the output stream its packets
// belong to (table indexes). Whoever encodes the run's audio owns it for the run: the
// packet loop, or the audio worker the loop hands it to. Blocks in; packets, log lines and
// figures out, tagged with their output stream; nothing of the run's tables is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transcoder/audio/audio_stage.h"
#include "transcoder/run/audio_job.h"
#include "transcoder/stream_figures.h"

namespace vellasto {

// Where the audio stages' results go.
class TAudioSink {
public:
    // Takes over pkt's reference (pkt is left blank).
    virtual void Write(int outputIndex, AVPacket* pkt) = 0;
    virtual void Log(int level, const std::string& line) = 0;
    // The stage's figures once it has handled a block or been flushed.
    virtual void Figures(int outputIndex, const TStreamFigures& figures) = 0;

protected:
    ~TAudioSink() = default;
};

class TAudioEncoding final : public TAudioJobRunner {
public:
    // Takes over stage (opened and started), which encodes input stream sourceIndex into
    // output stream outputIndex, timed by the clock of input stream syncIndex. Stages are
    // added in output table order.
    void Add(int outputIndex, int sourceIndex, int syncIndex, std::unique_ptr<TAudioStage> stage);
    bool Empty() const { return stages_.empty(); }

    // One decoded block of input stream inputIndex through every stage it feeds; clocks:
    // every input stream's clock (microseconds) at the block, by table index.
    void Encode(int inputIndex, const AVFrame& block, const std::vector<int64_t>& clocks,
                TAudioSink& sink);
    // The end of input stream inputIndex: what its stages still hold. Once per stage.
    void Flush(int inputIndex, TAudioSink& sink);

    // Encodes the job's block (flushes without one) into the job's results.
    void Run(TAudioJob& job) override;

private:
    struct TEntry {
        int OutputIndex = 0;
        int SourceIndex = 0;
        int SyncIndex = 0;
        std::unique_ptr<TAudioStage> Stage;
        bool Flushed = false;
    };
    std::vector<TEntry> stages_;
    // Per input stream: whether its first sound is still to come (the timeline rules clear
    // it); shared by the stages the stream feeds.
    std::vector<int> isStart_;
};

}  // namespace vellasto

// One encoded audio output stream: the timeline correction, the conversion into the
// encoder's format and frames, and the encoder (a libavcodec one or the AMR-NB adapter).
// Decoded blocks in, packets out; the stage keeps the stream's figures. It is used only by
// the thread of whoever owns it (the packet loop or the audio worker).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "codecs/codec_libraries.h"
#include "codecs/library_owners.h"
#include "transcoder/audio/amr_nb_encoder.h"
#include "transcoder/audio/audio_converter.h"
#include "transcoder/stage_output.h"
#include "transcoder/stream_figures.h"

namespace vellasto {

// The task's settings the stage reads, copied when the run starts.
struct TAudioStageSettings {
    int SyncMethod = 0;  // 0 clock from input, 1 drop/pad, > 1 also stretch
    float DriftThreshold = 0.1f;
    int64_t StartTime = 0;  // microseconds
    int64_t RecordingTime = std::numeric_limits<int64_t>::max();
    int Verbose = 1;  // sync decisions are logged above 2
};

class TAudioStage {
public:
    TAudioStage() = default;
    TAudioStage(const TAudioStage&) = delete;
    TAudioStage& operator=(const TAudioStage&) = delete;

    // Encodes through the AMR-NB adapter instead of a libavcodec encoder.
    void UseAmrNb() { amrNb_ = std::make_unique<TAmrNbEncoder>(); }
    TAmrNbEncoder* AmrNb() const { return amrNb_.get(); }

    // The converter into encoder's format (its rate, layout, sample format and frame size
    // set); encoder must outlive the stage. volume: 256 leaves the level unchanged.
    void Open(AVCodecContext* encoder, int volume);
    // Packets are made for output stream streamIndex in the time base *streamTimeBase,
    // read at each packet (the muxer may change it when it writes the header).
    // sharedLibraryState: the encoder's library re-initialises process-wide state.
    void Start(const TAudioStageSettings& settings, int streamIndex,
               const AVRational* streamTimeBase, bool sharedLibraryState);

    // One decoded block; inputPts: the clock (microseconds) of the stream the output is
    // timed by, at the block. isStart: whether the input stream's first sound is still to
    // come (cleared by the timeline rules).
    void Encode(const AVFrame& block, int64_t inputPts, int& isStart, TStageOutput& out);
    // At the end of the input: what the converter and the encoder still hold.
    void Flush(TStageOutput& out);

    const TStreamFigures& Figures() const { return figures_; }

private:
    // Encodes the whole frames the converter holds (every sample for encoders that take
    // any count).
    void EncodeQueued(TStageOutput& out);
    void EncodeFrame(AVFrame* frame, TStageOutput& out);
    // Sends frame (nullptr to flush) to the encoder and writes every packet it returns.
    void EncodeAndWrite(AVFrame* frame, TStageOutput& out);

    TAudioStageSettings settings_;
    AVCodecContext* enc_ = nullptr;
    int streamIndex_ = 0;
    const AVRational* streamTimeBase_ = nullptr;
    bool sharedLibraryState_ = false;
    TAudioConverter converter_;
    std::unique_ptr<TAmrNbEncoder> amrNb_;
    int64_t nextPts_ = AV_NOPTS_VALUE;  // encoder time base: end of the last frame sent
    PacketPtr packet_;
    TStreamFigures figures_;
};

}  // namespace vellasto

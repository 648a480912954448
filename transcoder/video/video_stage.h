// One encoded video output stream: the timeline that drops and duplicates pictures, the
// converter (crop, scale and pad into the encoder's size and format), the held picture and
// the encoder. Decoded pictures in, packets out; the stage keeps the stream's figures.
#pragma once

#include <cstdint>
#include <limits>

#include "codecs/codec_libraries.h"
#include "codecs/library_owners.h"
#include "transcoder/stage_output.h"
#include "transcoder/stream_figures.h"
#include "transcoder/video/picture_view.h"
#include "transcoder/video/video_converter.h"
#include "transcoder/video/video_sync.h"

namespace vellasto {

// The task's settings the stage reads, copied when the run starts.
struct TVideoStageSettings {
    int SyncMethod = -1;
    int64_t StartTime = 0;  // microseconds
    int64_t RecordingTime = std::numeric_limits<int64_t>::max();
    int MaxFrames = std::numeric_limits<int>::max();
    int Verbose = 1;  // drops, duplicates and jumps are logged above 2
    bool InterlacedCoding = false;
    int TopFieldFirst = -1;  // -1: the picture's own
    bool SameQuality = false;
    bool MeThreshold = false;  // hand the decoder's picture types to the encoder
    float StreamQuality = 0;   // 118 x qscale when a fixed quantiser was asked for
};

// Stop and pause of the run, asked between the frames of one picture.
class TRunPace {
public:
    virtual void WaitWhilePaused() = 0;
    virtual bool StopRequested() const = 0;

protected:
    ~TRunPace() = default;
};

// A decoded picture and the input's clocks around it (microseconds).
struct TVideoInput {
    AVFrame* Picture = nullptr;
    bool InHookBuffer = false;  // its planes are in a buffer the next picture overwrites
    float Quality = 0;          // the decoder's, for "same quality"
    int64_t SyncPts = 0;        // clock of the stream the output is timed by
    int64_t Pts = 0;            // the picture's own time
    int64_t NextPts = 0;        // where the picture's time ends
    double MaxStepSeconds = 0;  // a longer step to the next picture is a broken timestamp
};

// What one call did, for the run's counters.
struct TVideoResult {
    int FrameSize = 0;  // bytes of the last packet written (0 when none)
    int Duplicated = 0;
    int Dropped = 0;
};

class TVideoStage {
public:
    TVideoStage() = default;
    TVideoStage(const TVideoStage&) = delete;
    TVideoStage& operator=(const TVideoStage&) = delete;

    // The converter from the decoder's pictures into encoder's (which must outlive the
    // stage). Raises FFMpegException when the converter cannot be made.
    void Open(const AVCodecContext& decoder, AVCodecContext* encoder,
              const TVideoConverter::TSettings& settings);
    // Packets are made for output stream streamIndex in the time base *streamTimeBase,
    // read at each packet (the muxer may change it when it writes the header).
    void Start(const TVideoStageSettings& settings, int streamIndex,
               const AVRational* streamTimeBase, bool sharedLibraryState);

    TVideoResult Encode(const TVideoInput& in, TRunPace& pace, TStageOutput& out);
    // At the end of the stream: the held picture up to its end, then what the encoder holds.
    TVideoResult Flush(TRunPace& pace, TStageOutput& out);

    const TStreamFigures& Figures() const { return figures_; }

private:
    // How many frames this picture and the one before it make (logged, and where the
    // picture's time ends noted).
    TVideoSyncDecision DecideFrames(const TVideoInput& in, TVideoResult& result, TStageOutput& out);
    // `wanted` frames cut to the frame limit and the recording time.
    int64_t FramesAllowed(int64_t wanted) const;
    // Crop, scale and pad into the encoder's shape; false (logged) when nothing is to encode.
    bool ConvertPicture(const AVFrame& picture, TPictureView& converted, TStageOutput& out);
    // The encoder's frame for the converted picture at the stream's next frame time.
    bool FillEncodeFrame(const TVideoInput& in, const TPictureView& converted, AVFrame* frame);
    void KeepAsHeld(const AVFrame* frame);
    // Writes `count` copies of the held picture; false when a stop request ended it.
    bool WriteHeldPicture(int64_t count, TVideoResult& result, TRunPace& pace, TStageOutput& out);
    // Sends frame (nullptr to flush) to the encoder and writes every packet it returns;
    // the size of the last packet written (0 when none).
    int EncodeAndWrite(AVFrame* frame, TStageOutput& out);

    TVideoStageSettings settings_;
    AVCodecContext* enc_ = nullptr;
    int streamIndex_ = 0;
    const AVRational* streamTimeBase_ = nullptr;
    bool sharedLibraryState_ = false;
    TVideoConverter converter_;
    // The last picture handed to the encoder fills the frames up to the next picture's
    // time, and at the end those up to its own end.
    FramePtr held_;
    double heldUntil_ = 0;  // output frames: where the held picture's time ends
    double timeShift_ = 0;  // seconds added to picture times since a broken timestamp
    FramePtr encodeFrame_;  // reusable frame header handed to the encoder
    PacketPtr packet_;
    TStreamFigures figures_;
};

}  // namespace vellasto

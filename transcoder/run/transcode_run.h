// One conversion run of a TCustomFFmpeg: the set-up (run tables, stream mapping, codec
// set-up, two-pass logs, codec opening, metadata, headers), the packet loop with decoding
// and the end of the run (flush, trailers, final report, closing). Built and executed by
// TCustomFFmpeg::Transcode; its destructor releases the run's tables whatever ended it and
// leaves the run's counters with the task.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "transcoder/custom_ffmpeg.h"
#include "transcoder/run/audio_encoding.h"
#include "transcoder/run/audio_worker.h"
#include "transcoder/run/ordered_writer.h"
#include "transcoder/run/run_settings.h"
#include "transcoder/run/run_tables.h"
#include "transcoder/run_counters.h"
#include "transcoder/stage_output.h"
#include "transcoder/video/picture_view.h"
#include "transcoder/video/video_prepare.h"
#include "transcoder/video/video_sync.h"

namespace vellasto {

class TTranscodeRun {
public:
    explicit TTranscodeRun(TCustomFFmpeg& owner);
    ~TTranscodeRun();
    TTranscodeRun(const TTranscodeRun&) = delete;
    TTranscodeRun& operator=(const TTranscodeRun&) = delete;

    void Execute();

private:
    TCustomFFmpeg& t_;
    const TRunSettings s_;  // the task's settings as the run started
    TRunCounters counters_;
    int swsFlags_;  // the scaler flags, as the first scaled stream set them
    TVideoPreparer videoPreparer_;
    TRunsInProgress inProgress_;
    std::vector<TInputFile> inputFiles_;
    std::vector<std::unique_ptr<TInputStream>> inputStreams_;
    std::vector<std::unique_ptr<TOutputStream>> outputStreams_;
    std::vector<CodecContextPtr> ownedDecoders_;  // for streams the opener did not prepare
    int64_t lastReport_ = 0;

    // Scratch buffers of the run (grown, never shrunk).
    std::vector<uint8_t> subtitleBuffer_;  // encoded subtitle
    PacketPtr readPacket_;
    FramePtr decodedFrame_;
    bool pictureInHookBuffer_ = false;  // the decoded picture's planes were repointed

    // Every packet goes through the writer, which keeps the order one thread would make.
    std::unique_ptr<TOrderedWriter> writer_;
    // The audio stages, while the loop encodes the audio itself; handed to the audio worker
    // (audio_pipeline.cpp) when the run allows audio on its own thread.
    std::unique_ptr<TAudioEncoding> audio_;
    std::unique_ptr<TAudioWorker> audioWorker_;  // stopped first by the destructor
    std::vector<int64_t> clocks_;                // scratch: the input streams' clocks

    // ---- set-up (transcode_setup.cpp) ----
    [[noreturn]] void Fail(const std::string& message);
    void BuildInputTables();
    void BuildOutputTables();
    // Every output stream has a map, and every map names existing streams.
    void CheckStreamMaps();
    // The input stream that feeds ost (map mapIndex when maps are given).
    int FindSourceStream(const TOutputStream& ost, int mapIndex);
    int FindProgramStream(AVMediaType type);
    AVMediaType InputType(const TInputStream& ist) const;
    AVMediaType OutputType(const TOutputStream& ost) const;
    void SetUpStreamCopy(TOutputStream& ost, TInputStream& ist);
    void SetUpAudioEncoding(TOutputStream& ost, TInputStream& ist);
    void SetUpVideoEncoding(TOutputStream& ost, TInputStream& ist);
    void OpenPassLog(TOutputStream& ost, int position);
    void LogStreamMapping();
    void OpenEncoders();
    void OpenDecoder(TInputStream& ist);
    void OpenDecoders();
    void CopyMetaData();
    void WriteHeaders();

    // ---- packet loop and end of run (transcode_loop.cpp) ----
    void Loop();
    // The input file to read next, and the output position (seconds) the choice is based
    // on; -1 when the run is over.
    int NextInputFile(double& outputSeconds) const;
    bool OutputSizeLimitReached() const;
    // Input offset and scale, and a jump in the input's clock turned into a new offset.
    void AdjustTimestamps(TInputStream& ist, int fileIndex, AVPacket* pkt);
    void EndRun();
    int ProcessInputPacket(TInputStream& ist, int istIndex, AVPacket* pkt);
    void PassCopiedPacket(TInputStream& ist, int istIndex, const AVPacket* pkt, int64_t packetPts);
    int DecodeSubtitle(TInputStream& ist, int istIndex, const AVPacket* pkt, int64_t packetPts);
    // Sends pkt (nullptr: the end) to the decoder and handles every frame it returns; -1
    // when the decoder failed or gave an unusable frame.
    int DecodePacket(TInputStream& ist, int istIndex, AVPacket* pkt);
    bool HandleAudioFrame(TInputStream& ist, int istIndex, AVFrame* frame);
    void HandleVideoFrame(TInputStream& ist, int istIndex, AVFrame* frame, const AVPacket* pkt);
    void DispatchAudio(int istIndex, const AVFrame& block);
    void DispatchVideo(TInputStream& ist, int istIndex, AVFrame* picture);
    void DispatchSubtitle(TInputStream& ist, int istIndex, AVSubtitle* sub, int64_t pts);
    void DispatchCopy(TInputStream& ist, int istIndex, const AVPacket* pkt, int64_t nextPts);
    void PaceInput(TInputStream& ist);
    void FlushEncoders(int istIndex);
    void CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket& pkt);
    void ReportProgress(bool final);
    TCustomFFmpeg::TOutputStreamView ViewOf(const TOutputStream& ost) const;

    // ---- audio on its own thread (audio_pipeline.cpp) ----
    // True when this run's output does not depend on when audio results reach the loop:
    // one input, no time, size or audio frame limit, and both audio and picture encoded.
    bool AudioThreadUsable() const;
    void StartAudioWorker();
    // A block (nullptr: the end of the input) for the worker.
    void SubmitAudio(int istIndex, const AVFrame* block);
    // Waits for every job, writes everything pending and ends the thread.
    void FinishAudioWorker();
    // Every input stream's clock now, by table index.
    const std::vector<int64_t>& InputClocks();

    // ---- writing (ordered_writer.cpp) ----
    // The writer for the run's output files, once they are open.
    void StartWriter();
    // The output streams in table order.
    std::vector<TOutputStream*> OutputStreamList() const;

    // ---- the stages (stages.cpp) ----
    // The stages' settings and output streams, once the encoders are open.
    void StartStages();
    // ist's place in the input table.
    int InputIndexOf(const TInputStream& ist) const;
    // The hooks and deinterlacing of decoded pictures, with the task's callbacks.
    void StartVideoPreparer();
    void EncodeVideo(TOutputStream& ost, TInputStream& ist, AVFrame* picture, int& frameSize);
    void FlushVideo(TOutputStream& ost);
    // A longer step between two pictures of ist's file is a broken timestamp.
    double MaxPictureStepSeconds(const TInputStream& ist) const;
    // A video stage's results: counted, logged and written (behind pending audio); a
    // packet's first-pass statistics go to the pass log first.
    class TLoopOutput final : public TStageOutput {
    public:
        TLoopOutput(TTranscodeRun& run, TOutputStream& ost) : run_(run), ost_(ost) {}
        void Write(AVPacket* pkt) override;
        void Log(int level, const std::string& line) override;

    private:
        TTranscodeRun& run_;
        TOutputStream& ost_;
    };
    // The audio stages' results when the loop runs them: counted and written (behind
    // pending audio), their figures taken into the stream's record.
    class TLoopAudioSink final : public TAudioSink {
    public:
        explicit TLoopAudioSink(TTranscodeRun& run) : run_(run) {}
        void Write(int outputIndex, AVPacket* pkt) override;
        void Log(int level, const std::string& line) override;
        void Figures(int outputIndex, const TStreamFigures& figures) override;

    private:
        TTranscodeRun& run_;
    };
    // Stop and pause requests of the task.
    class TLoopPace final : public TRunPace {
    public:
        explicit TLoopPace(TCustomFFmpeg& t) : t_(t) {}
        void WaitWhilePaused() override { t_.WaitWhilePaused(); }
        bool StopRequested() const override { return t_.FStopRequested; }

    private:
        TCustomFFmpeg& t_;
    };

    // ---- subtitles (subtitle_encode.cpp) ----
    void EncodeSubtitle(TOutputStream& ost, TInputStream& ist, const AVSubtitle* sub, int64_t pts);
};

}  // namespace vellasto

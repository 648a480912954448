// The run's side of the encoding stages: their settings, the pictures handed to the video
// stages, and where the stages' results go when the loop runs them.
#include <algorithm>
#include <utility>

#include "transcoder/run/pass_log.h"
#include "transcoder/run/transcode_run.h"

namespace vellasto {

namespace {

// No two pictures of a file are further apart than the file is long; when its length is not
// known, than an hour. A later step is a broken timestamp, not a gap to fill.
constexpr double kMaxPictureStepSeconds = 3600.0;
constexpr double kPictureStepSlackSeconds = 10.0;

}  // namespace

void TTranscodeRun::StartWriter() {
    std::vector<AVFormatContext*> files;
    // Raw pointers in output file order; the task's FOutputFiles go on owning the contexts.
    for (int i = 0; i < s_.FOutputFileCount; ++i) files.push_back(t_.FOutputFiles[i].get());
    TCustomFFmpeg* task = &t_;
    // The callbacks capture the task pointer, not this run, so the task has to outlive the writer.
    writer_ = std::make_unique<TOrderedWriter>(
        std::move(files), OutputStreamList(), counters_,
        [task](int level, const std::string& line) { task->Log(level, line); },
        [task](int fileIndex) {
            // An empty string means that the file has no I/O object or that its I/O object holds
            // no system error.
            const OutputFileIO* io = task->OutputIO(fileIndex);
            return io && io->SystemError() != 0 ? io->FailureText() : std::string();
        });
}

std::vector<TOutputStream*> TTranscodeRun::OutputStreamList() const {
    std::vector<TOutputStream*> list;
    for (const auto& ost : outputStreams_) list.push_back(ost.get());
    return list;
}

void TTranscodeRun::StartVideoPreparer() {
    TVideoPrepareSettings prepare;
    prepare.Deinterlace = s_.FDoDeinterlace != 0;
    prepare.UsePlugins = s_.FUsingVHook;
    prepare.Plugins = &t_.FHookModules;
    prepare.Ranges = s_.FHookRanges;
    prepare.RgbFormat = static_cast<AVPixelFormat>(s_.FHookPixFmt);
    TCustomFFmpeg* task = &t_;
    // The hook is copied into the closure, so replacing the task's hook later does not affect this
    // run. Without a hook the setting stays unset.
    if (t_.FBeforeHookProc)
        prepare.BeforeHook = [task, hook = t_.FBeforeHookProc](int64_t pts, THookAction& action) {
            hook(task, pts, action);
        };
    if (t_.FCustomHookProc)
        prepare.CustomHook = [task, hook = t_.FCustomHookProc](
                                 TBgrBitmap* bitmap, int number, int64_t pts, bool& update,
                                 bool& stop) { hook(task, bitmap, number, pts, update, stop); };
    prepare.Log = [task](int level, const std::string& line) { task->Log(level, line); };
    videoPreparer_.Start(std::move(prepare));
}

void TTranscodeRun::StartStages() {
    StartVideoPreparer();
    TAudioStageSettings audio;
    audio.SyncMethod = s_.FAudioSyncMethod;
    audio.DriftThreshold = s_.FAudioDriftThreshold;
    audio.StartTime = s_.FStartTime;
    audio.RecordingTime = s_.FRecordingTime;
    audio.Verbose = s_.FVerbose;
    TVideoStageSettings video;
    video.SyncMethod = s_.FVideoSyncMethod;
    video.StartTime = s_.FStartTime;
    video.RecordingTime = s_.FRecordingTime;
    video.MaxFrames = s_.FMaxFrames[0];
    video.Verbose = s_.FVerbose;
    const AVCodecContext* videoOpts = t_.FCodecOpts[AVMEDIA_TYPE_VIDEO].get();
    // Either flag is enough to count as interlaced coding; without video options on the task it is
    // false.
    video.InterlacedCoding =
        videoOpts &&
        (videoOpts->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME));
    video.TopFieldFirst = s_.FTopFieldFirst;
    video.SameQuality = s_.FSameQuality != 0;
    video.MeThreshold = s_.FMeThreshold != 0;
    // DispatchAudio and FlushEncoders test this pointer when no audio worker runs, so until it is
    // set they pass no audio on.
    audio_ = std::make_unique<TAudioEncoding>();
    for (size_t n = 0; n < outputStreams_.size(); ++n) {
        TOutputStream* ost = outputStreams_[n].get();
        // Only the audio encoding keeps audio stages from here on.
        std::unique_ptr<TAudioStage> audioStage = std::move(ost->AudioStage);
        // The audio stage was moved out before this test, so a stage left on a copied stream is
        // destroyed at the end of this turn.
        if (!ost->EncodingNeeded) continue;
        const AVMediaType type = OutputType(*ost);
        if (type == AVMEDIA_TYPE_AUDIO) {
            audioStage->Start(audio, ost->Index, &ost->Stream->time_base, ost->SharedLibraryState);
            // Position n in outputStreams_ identifies the output. The input that feeds it and the
            // input whose clock it follows are passed separately, because they can be different
            // streams.
            audio_->Add(static_cast<int>(n), ost->SourceIndex, InputIndexOf(*ost->SyncInput),
                        std::move(audioStage));
        } else if (type == AVMEDIA_TYPE_VIDEO) {
            // One settings object serves all video streams; only the quality differs, so it has to
            // be set anew before each Start.
            video.StreamQuality = ost->StreamQuality;
            ost->VideoStage.Start(video, ost->Index, &ost->Stream->time_base,
                                  ost->SharedLibraryState);
        }
    }
}

// Compares addresses, so the argument must be the record held in inputStreams_ itself; a copy of
// it gives -1.
int TTranscodeRun::InputIndexOf(const TInputStream& ist) const {
    for (size_t i = 0; i < inputStreams_.size(); ++i)
        if (inputStreams_[i].get() == &ist) return static_cast<int>(i);
    return -1;
}

// The container's duration is in microseconds. A 20-second file allows 20 + 10 = 30 seconds, a
// two-hour file min(7200, 3600) + 10 = 3610. A missing, zero or negative duration gives 3600
// without the slack.
double TTranscodeRun::MaxPictureStepSeconds(const TInputStream& ist) const {
    const AVFormatContext* ic = t_.FInputFiles[ist.FileIndex].get();
    if (ic && ic->duration > 0 && ic->duration != AV_NOPTS_VALUE)
        return std::min(static_cast<double>(ic->duration) / 1e6, kMaxPictureStepSeconds) +
               kPictureStepSlackSeconds;
    return kMaxPictureStepSeconds;
}

// Gathers the picture and both clocks, lets the stream's stage encode it, then takes over the
// stage's results. The sync clock comes from SyncInput, which need not be the stream the picture
// was decoded from.
void TTranscodeRun::EncodeVideo(TOutputStream& ost, TInputStream& ist, AVFrame* picture,
                                int& frameSize) {
    TVideoInput in;
    in.Picture = picture;
    in.InHookBuffer = pictureInHookBuffer_;
    in.Quality = ist.Quality;
    in.SyncPts = ost.SyncInput->Pts;
    in.Pts = ist.Pts;
    in.NextPts = ist.NextPts;
    in.MaxStepSeconds = MaxPictureStepSeconds(ist);
    TLoopOutput out(*this, ost);
    TLoopPace pace(t_);
    const TVideoResult result = ost.VideoStage.Encode(in, pace, out);
    // NextInputFile reads SyncPts and FrameNumber from this copy to pick the next file and to stop
    // at the frame limit, so it must be refreshed after each picture.
    ost.Figures = ost.VideoStage.Figures();
    counters_.FramesDup += result.Duplicated;
    counters_.FramesDrop += result.Dropped;
    frameSize = result.FrameSize;
}

// Packets the encoder still holds leave through the same TLoopOutput as in EncodeVideo, so they
// are counted, logged and written alike. FlushEncoders calls this once per stream, guarded by
// EncoderFlushed.
void TTranscodeRun::FlushVideo(TOutputStream& ost) {
    TLoopOutput out(*this, ost);
    TLoopPace pace(t_);
    const TVideoResult result = ost.VideoStage.Flush(pace, out);
    ost.Figures = ost.VideoStage.Figures();
    counters_.FramesDup += result.Duplicated;
}

void TTranscodeRun::TLoopOutput::Write(AVPacket* pkt) {
    run_.counters_.VideoSize += pkt->size;
    // The statistics text belongs to the encoder and goes with the packet at hand, so it is
    // appended here, packet by packet, before the packet goes to the writer.
    const char* stats = ost_.Codec->stats_out;
    if (ost_.LogFile && stats) AppendPassLog(ost_.LogFile.get(), stats);
    run_.writer_->Write(ost_, pkt);
}

void TTranscodeRun::TLoopOutput::Log(int level, const std::string& line) {
    run_.t_.Log(level, line);
}

}  // namespace vellasto

// Audio conversion and encoding on the audio worker, and the ordered writing that keeps the
// output the same as when the loop does everything itself.
#include <sched.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "transcoder/run/transcode_run.h"

namespace vellasto {

namespace {

// How far the loop may run ahead of the worker, in decoded audio blocks (a few seconds of
// sound; each block holds its decoded samples until it is encoded).
constexpr size_t kMaxAudioJobsPending = 128;

// The cores this process may run on (a pinned or confined process has fewer than the
// machine).
int UsableCores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// An audio stage's results on the worker: kept in the job until the loop writes them.
class TJobOutput final : public TStageOutput {
public:
    TJobOutput(TAudioJob& job, TOutputStream& ost) : job_(job), ost_(ost) {}
    void Write(AVPacket* pkt) override {
        job_.AudioBytes += pkt->size;
        PacketPtr kept(ff::av_packet_alloc());
        if (!kept) throw FFMpegException("Out of memory");
        ff::av_packet_move_ref(kept.get(), pkt);
        job_.Packets.emplace_back(&ost_, std::move(kept));
    }
    void Log(int level, const std::string& line) override {
        job_.LogLines.emplace_back(level, line);
    }

private:
    TAudioJob& job_;
    TOutputStream& ost_;
};

}  // namespace

bool TTranscodeRun::AudioThreadUsable() const {
    // The loop's choices read what was written of every stream: with one input and none of
    // the limits, they do not depend on how far the audio has got.
    if (!s_.FAudioThread || inputFiles_.size() != 1) return false;
    if (s_.FRecordingTime != std::numeric_limits<int64_t>::max() || s_.FLimitFileSize != 0 ||
        s_.FMaxFrames[1] != kNoFrameLimit)
        return false;
    bool audio = false, video = false;
    for (const auto& ost : outputStreams_) {
        if (!ost->EncodingNeeded) continue;
        const AVMediaType type = OutputType(*ost);
        if (type == AVMEDIA_TYPE_AUDIO) {
            // The block's own clock is what the job carries.
            if (ost->SyncInput != inputStreams_[ost->SourceIndex].get()) return false;
            audio = true;
        }
        if (type == AVMEDIA_TYPE_VIDEO) video = true;
    }
    // Audio alone gains too little from a second thread to pay for the hand-over, and
    // runs side by side already keep the cores busy.
    return audio && video && TRunsInProgress::Count() < UsableCores();
}

void TTranscodeRun::StartAudioWorker() {
    if (!AudioThreadUsable()) return;
    try {
        audioWorker_ = std::make_unique<TAudioWorker>([this](TAudioJob& job) { RunAudioJob(job); });
        writer_->UseWorker(audioWorker_.get());
    } catch (const std::system_error&) {
        return;  // no thread to be had: the loop does the audio itself
    }
    if (s_.FVerbose > 1) t_.Log(1, "Audio is encoded on a thread of its own");
}

void TTranscodeRun::SubmitAudio(TInputStream& ist, int istIndex, const AVFrame& block) {
    // A full queue is let half empty, so that the loop does not wake for every block.
    if (writer_->JobsPending() >= kMaxAudioJobsPending)
        writer_->WritePending(kMaxAudioJobsPending / 2);
    auto job = std::make_unique<TAudioJob>();
    job->InputIndex = istIndex;
    job->InputPts = ist.Pts;
    job->Block.reset(ff::av_frame_clone(&block));
    if (!job->Block) throw FFMpegException("Out of memory");
    writer_->Submit(std::move(job));
}

void TTranscodeRun::RunAudioJob(TAudioJob& job) {
    TInputStream& ist = *inputStreams_[job.InputIndex];
    for (auto& ost : outputStreams_) {
        if (ost->SourceIndex != job.InputIndex || !ost->EncodingNeeded) continue;
        TJobOutput out(job, *ost);
        ost->AudioStage.Encode(*job.Block, job.InputPts, ist.IsStart, out);
        job.Figures.emplace_back(ost.get(), ost->AudioStage.Figures());
    }
    job.Block.reset();
}

void TTranscodeRun::FinishAudioWorker() {
    if (!audioWorker_) return;
    writer_->WritePending(0);
    writer_->UseWorker(nullptr);
    audioWorker_.reset();
}

}  // namespace vellasto

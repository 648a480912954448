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
            // Audio timed by another stream's clock stays with the loop.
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
    if (!audio_ || audio_->Empty() || !AudioThreadUsable()) return;
    try {
        audioWorker_ = std::make_unique<TAudioWorker>();
    } catch (const std::system_error&) {
        return;  // no thread to be had: the loop does the audio itself
    }
    audioWorker_->Own(std::move(audio_));
    writer_->UseWorker(audioWorker_.get());
    if (s_.FVerbose > 1) t_.Log(1, "Audio is encoded on a thread of its own");
}

void TTranscodeRun::SubmitAudio(int istIndex, const AVFrame* block) {
    // A full queue is let half empty, so that the loop does not wake for every block.
    if (writer_->JobsPending() >= kMaxAudioJobsPending)
        writer_->WritePending(kMaxAudioJobsPending / 2);
    auto job = std::make_unique<TAudioJob>();
    job->InputIndex = istIndex;
    if (block) {
        job->Clocks = InputClocks();
        job->Block.reset(ff::av_frame_clone(block));
        if (!job->Block) throw FFMpegException("Out of memory");
    }
    writer_->Submit(std::move(job));
}

const std::vector<int64_t>& TTranscodeRun::InputClocks() {
    clocks_.resize(inputStreams_.size());
    for (size_t i = 0; i < inputStreams_.size(); ++i) clocks_[i] = inputStreams_[i]->Pts;
    return clocks_;
}

void TTranscodeRun::FinishAudioWorker() {
    if (!audioWorker_) return;
    writer_->WritePending(0);
    writer_->UseWorker(nullptr);
    audioWorker_.reset();
}

void TTranscodeRun::TLoopAudioSink::Write(int outputIndex, AVPacket* pkt) {
    run_.counters_.AudioSize += pkt->size;
    run_.writer_->Write(*run_.outputStreams_[static_cast<size_t>(outputIndex)], pkt);
}

void TTranscodeRun::TLoopAudioSink::Log(int level, const std::string& line) {
    run_.t_.Log(level, line);
}

void TTranscodeRun::TLoopAudioSink::Figures(int outputIndex, const TStreamFigures& figures) {
    run_.outputStreams_[static_cast<size_t>(outputIndex)]->Figures = figures;
}

}  // namespace vellasto

// Opening, closing and the controls of the player. The worker loops are in
// player_threads.cpp.
#include "preview/media_player.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "codecs/codec_lock.h"

namespace vellasto {

using namespace preview_detail;

namespace {

// Returns an empty owner when the codec is unknown or any step fails, so the caller can go on with
// the other stream alone.
CodecContextPtr OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = ff::avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return {};
    CodecContextPtr context(ff::avcodec_alloc_context3(codec));
    if (!context || ff::avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return {};
    context->pkt_timebase = stream->time_base;
    // Two cores are shared with conversions; a preview-sized picture needs no more.
    context->thread_count = 1;
    int result;
    {
        std::lock_guard<std::mutex> lock(CodecLock());
        result = ff::avcodec_open2(context.get(), codec, nullptr);
    }
    if (result < 0) return {};  // freed after the lock is released: the deleter takes it too
    return context;
}

}  // namespace

MediaPlayer::MediaPlayer(Clock& clock, AudioOutputFactory audioOutput)
    : clock_(clock), audioOutputFactory_(std::move(audioOutput)) {}

// The threads use this object and must be joined before its members go away.
MediaPlayer::~MediaPlayer() {
    Close();
}

// FFmpeg polls this during blocking I/O; a nonzero result makes the call give up, which lets Stop
// join a demux thread stuck in a read.
int MediaPlayer::InterruptCallback(void* opaque) {
    return static_cast<MediaPlayer*>(opaque)->abort_.load() ? 1 : 0;
}

// Builds everything in local owners and moves it into the members only after the last check that
// can fail, so an early return leaves the player closed as Close left it.
bool MediaPlayer::Open(const std::string& fileName) {
    Close();
    if (!CodecLibrariesLoaded()) return false;
    AVFormatContext* context = ff::avformat_alloc_context();
    if (!context) return false;
    context->interrupt_callback.callback = &MediaPlayer::InterruptCallback;
    context->interrupt_callback.opaque = this;
    if (ff::avformat_open_input(&context, fileName.c_str(), nullptr, nullptr) < 0)
        return false;  // the library freed the context
    InputContextPtr input(context);
    // Where the packets begin, before stream-information probing reads into them.
    const int64_t dataStart = context->pb ? ff::avio_seek(context->pb, 0, SEEK_CUR) : -1;
    int found;
    {
        // Probing may open decoders internally, so it takes the same lock as OpenDecoder.
        std::lock_guard<std::mutex> lock(CodecLock());
        found = ff::avformat_find_stream_info(context, nullptr);
    }
    if (found < 0) return false;

    const int video = ff::av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = ff::av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    CodecContextPtr videoCodec =
        video >= 0 ? OpenDecoder(context->streams[video]) : CodecContextPtr();
    CodecContextPtr audioCodec =
        audio >= 0 ? OpenDecoder(context->streams[audio]) : CodecContextPtr();
    // Without a size there is nothing to show or scale; the file may still play as sound only.
    if (videoCodec && (videoCodec->width <= 0 || videoCodec->height <= 0)) videoCodec.reset();
    if (!videoCodec && !audioCodec) return false;

    // A file whose header stands but whose data is missing has nothing to show. The packets
    // read to find out are kept for playback: seeking back to the start would upset the
    // deinterleaving of some RealAudio codecs.
    std::vector<PacketPtr> firstPackets;
    // Skips packets of streams that will not be played and ends at the first one that will, so one
    // packet is kept.
    for (bool hasData = false; !hasData;) {
        PacketPtr packet(ff::av_packet_alloc());
        if (!packet || ff::av_read_frame(context, packet.get()) < 0) return false;
        hasData = (videoCodec && packet->stream_index == video) ||
                  (audioCodec && packet->stream_index == audio);
        if (hasData) firstPackets.push_back(std::move(packet));
    }

    videoIndex_ = videoCodec ? video : -1;
    audioIndex_ = audioCodec ? audio : -1;
    videoCodec_ = std::move(videoCodec);
    audioCodec_ = std::move(audioCodec);
    // Stream times are shifted by this start, so a file whose stamps begin at 1.4 s still plays
    // from position 0.
    startTimeUs_ = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    durationUs_ = context->duration != AV_NOPTS_VALUE ? std::max<int64_t>(0, context->duration) : 0;
    if (videoIndex_ >= 0) {
        const AVRational rate = ff::av_guess_frame_rate(context, context->streams[video], nullptr);
        // 25 pictures a second give 40000 us; the clamp keeps odd rates between 1 ms and 1 s.
        if (rate.num > 0 && rate.den > 0)
            frameDurationUs_ =
                std::clamp<int64_t>(ff::av_rescale(1000000, rate.den, rate.num), 1000, 1000000);
    }
    dataStartPos_ = dataStart;
    input_ = std::move(input);

    Lock lock(mutex_);
    firstPackets_ = std::move(firstPackets);
    readFromStart_ = true;
    resumeUs_ = 0;
    clockTimeUs_ = 0;
    clockRunning_ = false;
    paused_ = false;
    ended_ = false;
    statistics_ = {};
    return true;
}

// Stop comes first because the loops use the input and the codecs through raw pointers until they
// are joined.
void MediaPlayer::Close() {
    Stop();
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        currentPicture_.reset();
    }
    firstPackets_.clear();
    videoCodec_.reset();
    audioCodec_.reset();
    input_.reset();
    videoIndex_ = -1;
    audioIndex_ = -1;
    durationUs_ = 0;
    // Stop saved the position for a restart; a closed player reports zero instead.
    Lock lock(mutex_);
    resumeUs_ = 0;
    clockTimeUs_ = 0;
    ended_ = false;
}

bool MediaPlayer::IsOpen() const {
    return input_ != nullptr;
}

// Sets up all shared state under the lock before any thread exists. Must not be called with mutex_
// held or with threads still running.
void MediaPlayer::StartThreads(bool paused) {
    {
        Lock lock(mutex_);
        abort_ = false;
        running_ = true;
        paused_ = paused;
        showOnePicture_ = paused;
        // A new generation, so that nothing tagged with an earlier serial counts as current.
        ++serial_;
        videoQueue_.Clear();
        audioQueue_.Clear();
        demuxEnded_ = videoEnded_ = audioEnded_ = ended_ = false;
        // Only the first start after Open can go on from the packet read there. Later the input
        // has moved on, so even a restart at 0 needs a seek, which the demux thread carries out
        // first.
        if (resumeUs_ > 0 || !readFromStart_) {
            seekRequestUs_ = resumeUs_;
        } else {
            for (PacketPtr& packet : firstPackets_) {
                PacketQueue& queue =
                    packet->stream_index == videoIndex_ ? videoQueue_ : audioQueue_;
                queue.Push({std::move(packet), serial_});
            }
        }
        firstPackets_.clear();
        readFromStart_ = false;
        seekTargetUs_ = resumeUs_;
        SetClock(resumeUs_);
        clockRunning_ = !paused;
    }
    demuxThread_ = std::thread(&MediaPlayer::DemuxLoop, this);
    if (videoIndex_ >= 0) videoThread_ = std::thread(&MediaPlayer::VideoLoop, this);
    if (audioIndex_ >= 0) audioThread_ = std::thread(&MediaPlayer::AudioLoop, this);
}

// Resumes when paused, does nothing when already playing, and otherwise starts the threads. The
// lock is released before StartThreads, which takes it itself.
void MediaPlayer::Play() {
    if (!IsOpen()) return;
    {
        Lock lock(mutex_);
        if (running_) {
            if (paused_) {
                paused_ = false;
                // At the end the clock stays frozen; a later seek sets it running again in
                // DemuxLoop.
                if (!ended_) RunClock();
                wake_.notify_all();
            }
            return;
        }
    }
    StartThreads(false);
}

void MediaPlayer::Pause() {
    if (!IsOpen()) return;
    {
        Lock lock(mutex_);
        if (running_) {
            if (!paused_) {
                // Fixes the position at this moment, so the time spent paused is not counted.
                FreezeClock();
                paused_ = true;
                wake_.notify_all();
            }
            return;
        }
    }
    StartThreads(true);
}

// Works in three steps: save the position and raise abort_ under the lock, join without it, then
// reset the state. The loops need mutex_ to wake and leave, so joining while holding it would
// deadlock.
void MediaPlayer::Stop() {
    {
        Lock lock(mutex_);
        if (!running_) return;
        resumeUs_ = std::max<int64_t>(0, ClockUs());
        abort_ = true;
        wake_.notify_all();
    }
    for (std::thread* thread : {&demuxThread_, &videoThread_, &audioThread_})
        if (thread->joinable()) thread->join();
    Lock lock(mutex_);
    running_ = false;
    paused_ = false;
    showOnePicture_ = false;
    seekRequestUs_.reset();
    videoQueue_.Clear();
    audioQueue_.Clear();
    clockTimeUs_ = resumeUs_;
    clockRunning_ = false;
    // Cleared only after the joins; left set, it would interrupt the reads of the next start.
    abort_ = false;
}

bool MediaPlayer::IsPlaying() const {
    Lock lock(mutex_);
    return running_ && !paused_ && !ended_;
}

bool MediaPlayer::IsPaused() const {
    Lock lock(mutex_);
    return running_ && paused_;
}

bool MediaPlayer::AtEnd() const {
    Lock lock(mutex_);
    return ended_;
}

int64_t MediaPlayer::DurationMs() const {
    return durationUs_ / 1000;
}

int64_t MediaPlayer::PositionMs() const {
    Lock lock(mutex_);
    // The audio clock is the end of the written sound minus what is queued, which can fall below
    // zero near the start.
    return std::max<int64_t>(0, ClockUs()) / 1000;
}

// Clamps to the file when its length is known: 90 s in a 60 s file becomes 60 s.
void MediaPlayer::Seek(int64_t ms) {
    if (!IsOpen()) return;
    int64_t target = std::max<int64_t>(0, ms) * 1000;
    if (durationUs_ > 0) target = std::min(target, durationUs_);
    Lock lock(mutex_);
    // While stopped the target is only stored; the next StartThreads turns it into a seek.
    if (!running_) {
        resumeUs_ = target;
        clockTimeUs_ = target;
        return;
    }
    // Only a request: the demux thread does the seeking, and a newer target replaces one it has
    // not taken yet. The clock moves once the seek has succeeded.
    seekRequestUs_ = target;
    wake_.notify_all();
}

void MediaPlayer::SetVolume(int volume) {
    volume_ = std::clamp(volume, 0, kFullPlayerVolume);
}

PictureSize MediaPlayer::VideoSize() const {
    if (!videoCodec_) return {};
    return {videoCodec_->width, videoCodec_->height};
}

bool MediaPlayer::GrabPicture(RgbPicture& picture) const {
    // Keeps PresentVideo from replacing the frame while it is being converted.
    std::lock_guard<std::mutex> lock(pictureMutex_);
    const AVFrame* frame = currentPicture_.get();
    if (!frame || frame->width <= 0 || frame->height <= 0) return false;
    // Source and target have the same size, so only the pixel format changes.
    SwsContextPtr scaler(ff::sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler) return false;
    // Filled locally, so a failed conversion leaves the caller's picture untouched.
    RgbPicture out;
    out.width = frame->width;
    out.height = frame->height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
    uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {out.width * 3, 0, 0, 0};
    if (ff::sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes,
                      strides) != frame->height)
        return false;
    picture = std::move(out);
    return true;
}

void MediaPlayer::SetFrameSink(FrameSink* sink) {
    std::lock_guard<std::mutex> lock(sinkMutex_);
    sink_ = sink;
}

PlaybackStatistics MediaPlayer::Statistics() const {
    Lock lock(mutex_);
    return statistics_;
}

// Set to 2000000 when the time source read 700000, a running clock gives 2050000 at 750000. A
// stopped one gives the stored time.
int64_t MediaPlayer::ClockUs() const {
    return clockRunning_ ? clockTimeUs_ + (clock_.NowUs() - clockSetAtUs_) : clockTimeUs_;
}

// Moves the position without starting or stopping the clock.
void MediaPlayer::SetClock(int64_t us) {
    clockTimeUs_ = us;
    clockSetAtUs_ = clock_.NowUs();
}

// The position must be computed before the flag is cleared, or the time since the last setting
// would be lost.
void MediaPlayer::FreezeClock() {
    clockTimeUs_ = ClockUs();
    clockRunning_ = false;
}

// Restarts counting from now, so the time spent frozen is left out.
void MediaPlayer::RunClock() {
    clockSetAtUs_ = clock_.NowUs();
    clockRunning_ = true;
}

}  // namespace vellasto

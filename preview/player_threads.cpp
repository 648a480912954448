// The player's worker loops: demux, video decode and presentation, audio decode and output.
// Shared state lives under mutex_; each codec context and the input belong to one loop.
#include <algorithm>
#include <vector>

#include "preview/media_player.h"

namespace vellasto {

using namespace preview_detail;

namespace {

// Enough packets queued that decoders never starve on an interleaved file, bounded in bytes
// so a file with one stream far ahead of the other cannot fill memory.
constexpr size_t kMinVideoPackets = 25;
constexpr size_t kMinAudioPackets = 50;
// Counted over both queues together.
constexpr size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// Sound written ahead of what is heard, in pieces of this length.
constexpr int64_t kAudioAheadUs = 100000;
// Abort, seek, pause and volume are looked at between pieces, so a short piece lets them act soon.
constexpr int kAudioChunkMs = 20;
// A picture this late is not converted for display (it stays the current picture).
constexpr int64_t kDropLateUs = 250000;

// 45000 ticks of 1/90000 s become 500000.
int64_t ToMicroseconds(int64_t ts, AVRational timeBase) {
    return ff::av_rescale_q(ts, timeBase, AVRational{1, 1000000});
}

}  // namespace

// Needs mutex_ held. Past the byte limit the queues are full whatever their counts; otherwise each
// stream in use must have its minimum. A stream the file lacks counts as satisfied, so a silent
// file is full at 25 video packets.
bool MediaPlayer::QueuesFull() const {
    if (videoQueue_.Bytes() + audioQueue_.Bytes() > kMaxQueuedBytes) return true;
    return (videoIndex_ < 0 || videoQueue_.Count() >= kMinVideoPackets) &&
           (audioIndex_ < 0 || audioQueue_.Count() >= kMinAudioPackets);
}

// Takes a position counted from 0 and adds the file's start time: target 5 s in a file starting at
// 1 s looks for 6 s. The first try accepts only points at or before the target, the second also
// later ones.
bool MediaPlayer::SeekInFile(int64_t targetUs) {
    AVFormatContext* input = input_.get();
    const int64_t ts = targetUs + startTimeUs_;
    if (ff::avformat_seek_file(input, -1, INT64_MIN, ts, ts, 0) >= 0 ||
        ff::avformat_seek_file(input, -1, INT64_MIN, ts, INT64_MAX, 0) >= 0)
        return true;
    // The start can still be reached by position in a file that cannot seek by time.
    return targetUs == 0 && dataStartPos_ >= 0 &&
           ff::av_seek_frame(input, -1, dataStartPos_, AVSEEK_FLAG_BYTE) >= 0;
}

// Sleeps until there is a seek to serve or room to fill, and handles the seek first. mutex_ is
// dropped around seeking and reading, so slow input does not hold up the controls or the decoders.
// After the end of the data the thread stays, since a seek can start it reading again.
void MediaPlayer::DemuxLoop() {
    PacketPtr packet(ff::av_packet_alloc());
    if (!packet) return;
    Lock lock(mutex_);
    for (;;) {
        wake_.wait(lock,
                   [this] { return abort_ || seekRequestUs_ || (!demuxEnded_ && !QueuesFull()); });
        if (abort_) break;
        if (seekRequestUs_) {
            const int64_t target = *seekRequestUs_;
            seekRequestUs_.reset();
            lock.unlock();
            const bool moved = SeekInFile(target);
            lock.lock();
            // A file that cannot seek keeps playing from where it is.
            if (moved) {
                // Makes everything read before the seek stale: decoders flush when they meet the
                // new serial, and pictures or sound still waiting under the old one are given up.
                ++serial_;
                videoQueue_.Clear();
                audioQueue_.Clear();
                demuxEnded_ = videoEnded_ = audioEnded_ = false;
                // Reaching the end froze the clock, so it must be started again here, before
                // SetClock moves it to the target.
                if (ended_ && !paused_) RunClock();
                ended_ = false;
                seekTargetUs_ = target;
                SetClock(target);
                // Lets PresentVideo pass one picture, so a paused player shows the new position.
                if (paused_) showOnePicture_ = true;
            }
            wake_.notify_all();
            continue;
        }
        const int serial = serial_;
        lock.unlock();
        const int result = ff::av_read_frame(input_.get(), packet.get());
        lock.lock();
        if (abort_) break;
        // No data yet is not the end; the loop checks for a stop or seek and reads again.
        if (result == AVERROR(EAGAIN)) continue;
        if (result < 0 || serial != serial_) {
            ff::av_packet_unref(packet.get());
            if (result < 0 && serial == serial_) {
                // Any other read error counts as the end of the data. Each stream in use gets an
                // empty entry, which tells its decoder to drain and then report its end.
                demuxEnded_ = true;
                if (videoIndex_ >= 0) videoQueue_.Push({nullptr, serial});
                if (audioIndex_ >= 0) audioQueue_.Push({nullptr, serial});
                wake_.notify_all();
            }
            continue;
        }
        PacketQueue* queue = packet->stream_index == videoIndex_   ? &videoQueue_
                             : packet->stream_index == audioIndex_ ? &audioQueue_
                                                                   : nullptr;
        // Packets of streams that are not played, such as subtitles, are thrown away.
        if (!queue) {
            ff::av_packet_unref(packet.get());
            continue;
        }
        PacketPtr moved(ff::av_packet_alloc());
        if (!moved) break;
        // Hands the data over without copying and leaves `packet` blank for the next read.
        ff::av_packet_move_ref(moved.get(), packet.get());
        queue->Push({std::move(moved), serial});
        wake_.notify_all();
    }
}

// Blocks until an entry arrives. False means playback is stopping, even if entries remain, and
// ends the calling loop.
bool MediaPlayer::PopPacket(PacketQueue& queue, QueuedPacket& entry) {
    Lock lock(mutex_);
    wake_.wait(lock, [&] { return abort_ || !queue.Empty(); });
    if (abort_) return false;
    entry = queue.Pop();
    wake_.notify_all();  // room for the demuxer
    return true;
}

// Playback has ended once every stream in use has reported. A report under an old serial is
// ignored, because a seek has since given the stream new data.
void MediaPlayer::MarkStreamEnded(bool video, int serial) {
    Lock lock(mutex_);
    if (serial != serial_) return;
    (video ? videoEnded_ : audioEnded_) = true;
    if ((videoIndex_ < 0 || videoEnded_) && (audioIndex_ < 0 || audioEnded_) && !ended_) {
        ended_ = true;
        // Holds the position at the end instead of letting it run on.
        FreezeClock();
    }
    wake_.notify_all();
}

// Decodes each packet and hands every picture to PresentVideo, which blocks until the picture is
// due; that wait paces the decoding.
void MediaPlayer::VideoLoop() {
    AVCodecContext* codec = videoCodec_.get();
    const AVRational timeBase = input_->streams[videoIndex_]->time_base;
    FramePtr frame(ff::av_frame_alloc());
    if (!frame) return;
    int decoderSerial = -1;
    int64_t lastUs = INT64_MIN;
    QueuedPacket entry;
    while (PopPacket(videoQueue_, entry)) {
        // The first entry of a new generation clears what the decoder kept from before the seek,
        // and the time order starts afresh. The initial -1 matches no serial, so the first entry
        // of a run does the same.
        if (entry.serial != decoderSerial) {
            ff::avcodec_flush_buffers(codec);
            decoderSerial = entry.serial;
            lastUs = INT64_MIN;
        }
        // An empty entry sends a null packet, which makes the decoder give out the pictures it
        // still holds.
        ff::avcodec_send_packet(codec, entry.packet.get());
        while (ff::avcodec_receive_frame(codec, frame.get()) >= 0) {
            const int64_t ts = frame->best_effort_timestamp;
            // Without a stamp the picture follows the last one by a frame length: after 80000 at
            // 25 pictures a second comes 120000.
            int64_t us = ts != AV_NOPTS_VALUE  ? ToMicroseconds(ts, timeBase) - startTimeUs_
                         : lastUs != INT64_MIN ? lastUs + frameDurationUs_
                                               : 0;
            // Pictures go out in order; a stamp that does not rise follows the last one.
            if (lastUs != INT64_MIN && us <= lastUs) us = lastUs + 1;
            lastUs = us;
            PresentVideo(frame.get(), entry.serial, us);
            ff::av_frame_unref(frame.get());
        }
        if (!entry.packet) {
            // A drained decoder takes no more input until it is flushed, and a seek may still
            // bring some.
            ff::avcodec_flush_buffers(codec);
            decoderSerial = -1;
            MarkStreamEnded(true, entry.serial);
        }
    }
}

// Waits until the picture is due, counts it, keeps it as the current picture and passes it to the
// sink unless it is too late. A seek or stop during the wait discards it.
void MediaPlayer::PresentVideo(AVFrame* frame, int serial, int64_t timeUs) {
    int64_t lateUs;
    bool forced = false;
    {
        Lock lock(mutex_);
        // A seek usually lands before its target, so the pictures in between are decoded but not
        // presented. With target 1000000 and 40000 us frames, one at 970000 is skipped and one at
        // 980000 is shown.
        if (serial != serial_ || timeUs + frameDurationUs_ / 2 < seekTargetUs_) return;
        for (;;) {
            if (abort_ || serial != serial_) return;
            // Tested before the pause, so the single picture gets through while playback is held,
            // without waiting for its time.
            if (showOnePicture_) {
                showOnePicture_ = false;
                forced = true;
                break;
            }
            if (paused_) {
                wake_.wait(lock);
                continue;
            }
            const int64_t now = ClockUs();
            if (timeUs <= now) break;
            // A pause, seek or stop wakes this early, and the loop checks everything again.
            wake_.wait_for(lock, std::chrono::microseconds(clock_.RealWaitUs(timeUs - now)));
        }
        lateUs = forced ? 0 : ClockUs() - timeUs;
        // With 40000 us frames, a picture 30000 late is just shown, one 60000 late is also counted
        // as late, and one 300000 late is dropped.
        if (lateUs > kDropLateUs) {
            ++statistics_.picturesDropped;
        } else {
            ++statistics_.picturesShown;
            if (lateUs > frameDurationUs_) ++statistics_.picturesLate;
        }
    }
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        if (!currentPicture_) currentPicture_.reset(ff::av_frame_alloc());
        if (currentPicture_) {
            ff::av_frame_unref(currentPicture_.get());
            // Takes a second reference to the pixels instead of copying them, so the caller can
            // release its own frame.
            ff::av_frame_ref(currentPicture_.get(), frame);
        }
    }
    // Called without mutex_, so converting and showing do not hold up the other threads.
    if (lateUs <= kDropLateUs) DeliverToSink(frame, timeUs);
}

void MediaPlayer::DeliverToSink(const AVFrame* frame, int64_t timeUs) {
    // Held until ShowPicture returns, which is what SetFrameSink waits for. A sink must therefore
    // not call SetFrameSink from its own callbacks: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(sinkMutex_);
    if (!sink_) return;
    const AVRational sar = frame->sample_aspect_ratio;
    // An unknown aspect ratio counts as square pixels.
    const double pixelAspect = sar.num > 0 && sar.den > 0 ? double(sar.num) / sar.den : 1.0;
    const PictureSize size = sink_->DisplaySize(frame->width, frame->height, pixelAspect);
    // A sink can decline a picture by returning an empty size.
    if (size.width <= 0 || size.height <= 0) return;
    // The library reuses the old scaler when sizes and format are unchanged and otherwise frees it
    // and makes another. Ownership is released to it first, so the old one is not freed twice.
    displayScaler_.reset(
        ff::sws_getCachedContext(displayScaler_.release(), frame->width, frame->height,
                                 static_cast<AVPixelFormat>(frame->format), size.width, size.height,
                                 AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!displayScaler_) return;
    DisplayPicture picture;
    picture.width = size.width;
    picture.height = size.height;
    picture.stride = size.width * 4;
    picture.timeUs = timeUs;
    picture.pixels.resize(static_cast<size_t>(picture.stride) * size.height);
    uint8_t* planes[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {picture.stride, 0, 0, 0};
    ff::sws_scale(displayScaler_.get(), frame->data, frame->linesize, 0, frame->height, planes,
                  strides);
    sink_->ShowPicture(std::move(picture));
}

// Decodes packets, converts the sound to 16-bit samples and passes it to WriteAudio, which paces
// it and sets the clock. Output and converter are made from the first usable frame, when rate and
// channels are known.
void MediaPlayer::AudioLoop() {
    AVCodecContext* codec = audioCodec_.get();
    const AVRational timeBase = input_->streams[audioIndex_]->time_base;
    FramePtr frame(ff::av_frame_alloc());
    if (!frame) return;
    std::unique_ptr<AudioOutput> output;
    SwrPtr converter;
    int channels = 0;
    int sampleRate = 0;
    bool outputPaused = false;
    std::vector<int16_t> samples;
    int decoderSerial = -1;
    int64_t nextUs = 0;

    QueuedPacket entry;
    while (PopPacket(audioQueue_, entry)) {
        if (entry.serial != decoderSerial) {
            ff::avcodec_flush_buffers(codec);
            // Sound queued from before the seek must not be heard, and the converter may hold some
            // too, so it is made anew.
            if (output) output->Flush();
            converter.reset();
            decoderSerial = entry.serial;
            Lock lock(mutex_);
            // Sound without a time stamp is counted from the seek target.
            nextUs = seekTargetUs_;
        }
        ff::avcodec_send_packet(codec, entry.packet.get());
        while (ff::avcodec_receive_frame(codec, frame.get()) >= 0) {
            const int inChannels = frame->ch_layout.nb_channels;
            if (frame->sample_rate <= 0 || inChannels <= 0 || frame->nb_samples <= 0) {
                ff::av_frame_unref(frame.get());
                continue;
            }
            if (!output) {
                // At most two channels go out; the converter mixes more down to stereo.
                channels = std::min(inChannels, 2);
                sampleRate = frame->sample_rate;
                output = audioOutputFactory_(clock_);
                // Without a working device the silent output takes over, so samples are still
                // consumed in time with the clock.
                if (!output || !output->Open(sampleRate, channels)) {
                    output = MakeSilentAudioOutput(clock_);
                    output->Open(sampleRate, channels);
                }
                audioHeard_ = !output->IsSilent();
            }
            if (!converter) {
                AVChannelLayout outLayout{};
                ff::av_channel_layout_default(&outLayout, channels);
                AVChannelLayout inLayout{};
                // Such a frame gives only a channel count, so the usual layout for that count is
                // assumed.
                if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                    ff::av_channel_layout_default(&inLayout, inChannels);
                else
                    ff::av_channel_layout_copy(&inLayout, &frame->ch_layout);
                SwrContext* made = nullptr;
                if (ff::swr_alloc_set_opts2(&made, &outLayout, AV_SAMPLE_FMT_S16, sampleRate,
                                            &inLayout, static_cast<AVSampleFormat>(frame->format),
                                            frame->sample_rate, 0, nullptr) >= 0)
                    converter.reset(made);
                ff::av_channel_layout_uninit(&inLayout);
                ff::av_channel_layout_uninit(&outLayout);
                if (converter && ff::swr_init(converter.get()) < 0) converter.reset();
                if (!converter) {
                    ff::av_frame_unref(frame.get());
                    continue;
                }
            }
            const int64_t ts = frame->best_effort_timestamp;
            const int64_t us =
                ts != AV_NOPTS_VALUE ? ToMicroseconds(ts, timeBase) - startTimeUs_ : nextUs;
            // An upper bound that includes samples the converter still holds; `made` is the real
            // number.
            const int capacity = ff::swr_get_out_samples(converter.get(), frame->nb_samples);
            samples.resize(static_cast<size_t>(std::max(capacity, 0)) * channels);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
            const int made = ff::swr_convert(converter.get(), out, capacity,
                                             const_cast<const uint8_t**>(frame->extended_data),
                                             frame->nb_samples);
            ff::av_frame_unref(frame.get());
            if (made <= 0) continue;
            // Predicts where the next frame starts: 1024 samples at 48000 Hz add 21333 us.
            nextUs = us + int64_t{made} * 1000000 / sampleRate;
            if (!WriteAudio(*output, samples.data(), made, channels, sampleRate, us, entry.serial,
                            outputPaused))
                continue;
        }
        if (!entry.packet) {
            ff::avcodec_flush_buffers(codec);
            decoderSerial = -1;
            // Let the last sound be heard before the stream counts as ended.
            Lock lock(mutex_);
            // A seek or stop ends the wait. While paused, `queued` is set to 1 so that the loop
            // keeps waiting instead of taking the stream as played out.
            while (output && !abort_ && entry.serial == serial_) {
                const int64_t queued = paused_ ? 1 : output->QueuedUs();
                if (queued <= 0) break;
                if (paused_)
                    wake_.wait(lock);
                else
                    wake_.wait_for(lock, std::chrono::microseconds(clock_.RealWaitUs(queued)));
            }
            // MarkStreamEnded takes the same mutex.
            lock.unlock();
            MarkStreamEnded(false, entry.serial);
        }
    }
}

// Writes the samples in pieces, each one waiting until playback runs and the queue is short
// enough. False means a stop, a seek or a failed write, and the rest is not written.
bool MediaPlayer::WriteAudio(AudioOutput& output, const int16_t* samples, int frames, int channels,
                             int sampleRate, int64_t timeUs, int serial, bool& outputPaused) {
    // 960 frames at 48000 Hz. At least one, so the loop always moves on.
    const int chunk = std::max(1, sampleRate * kAudioChunkMs / 1000);
    std::vector<int16_t> scaled;
    for (int done = 0; done < frames;) {
        const int count = std::min(chunk, frames - done);
        const int64_t chunkUs = timeUs + int64_t{done} * 1000000 / sampleRate;
        {
            Lock lock(mutex_);
            // Only pieces lying wholly before the target are skipped: with target 1000000, a 20 ms
            // piece at 980000 is, one at 990000 is played whole.
            if (serial == serial_ &&
                chunkUs + int64_t{count} * 1000000 / sampleRate <= seekTargetUs_) {
                done += count;
                continue;  // before the seek target: not heard
            }
            for (;;) {
                if (abort_ || serial != serial_) return false;
                if (paused_) {
                    // The flag belongs to AudioLoop and lasts from call to call, so the output is
                    // told only when the state changes.
                    if (!outputPaused) output.SetPaused(outputPaused = true);
                    wake_.wait(lock);
                    continue;
                }
                if (outputPaused) output.SetPaused(outputPaused = false);
                // A hole in the sound (or the first sound after a seek coming late): the clock
                // runs on by itself until the sound is due.
                const int64_t dueInUs = chunkUs - ClockUs() - kAudioAheadUs;
                // A piece for 500000 with the clock at 300000 waits 100000 us, since it may be
                // written 100 ms ahead.
                if (dueInUs > 0) {
                    wake_.wait_for(lock, std::chrono::microseconds(clock_.RealWaitUs(dueInUs)));
                    continue;
                }
                // Such an output blocks in Write until there is room, so no wait is needed here.
                if (output.PacesItself()) break;
                const int64_t queued = output.QueuedUs();
                // With 130000 us queued the wait is 30001; the extra microsecond brings the queue
                // just under the limit.
                if (queued < kAudioAheadUs) break;
                wake_.wait_for(
                    lock, std::chrono::microseconds(clock_.RealWaitUs(queued - kAudioAheadUs + 1)));
            }
        }
        // Gain is ours: the samples are scaled before they leave.
        const int volume = volume_.load();
        const int16_t* piece = samples + static_cast<size_t>(done) * channels;
        // Read afresh for each piece, so a volume change is heard from the next one written. At
        // full volume the samples go out uncopied.
        if (volume < kFullPlayerVolume) {
            scaled.assign(piece, piece + static_cast<size_t>(count) * channels);
            // At volume 5000 a sample of 20000 becomes 10000. The product is formed in 32 bits,
            // where even 32768 times 10000 fits.
            for (int16_t& s : scaled)
                s = static_cast<int16_t>(int32_t{s} * volume / kFullPlayerVolume);
            piece = scaled.data();
        }
        // Made without mutex_ because it may block.
        if (!output.Write(piece, count)) return false;
        done += count;
        const int64_t endUs = timeUs + int64_t{done} * 1000000 / sampleRate;
        Lock lock(mutex_);
        // The position is what is heard now, not what was written: sound ending at 1020000 with
        // 80000 still queued sets 940000. The conditions are tested again because a seek or pause
        // may have come during Write, and its clock setting must stand.
        if (serial == serial_ && !paused_ && !ended_) SetClock(endUs - output.QueuedUs());
    }
    return true;
}

}  // namespace vellasto

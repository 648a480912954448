// The second half of a run: the packet loop, decoding and dispatch, the end of the run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "codecs/codec_lock.h"
#include "codecs/error_text.h"
#include "transcoder/audio/audio_sample_convert.h"
#include "transcoder/run/transcode_run.h"
#include "transcoder/text_format.h"
#include "transcoder/video/video_prepare.h"

namespace vellasto {

namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// Subtitles and other types without an entry get the largest int, which in practice means no
// limit.
int MaxFramesOf(const TTaskSettings& t, AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return t.FMaxFrames[0];
        case AVMEDIA_TYPE_AUDIO:
            return t.FMaxFrames[1];
        case AVMEDIA_TYPE_DATA:
            return t.FMaxFrames[2];
        default:
            return std::numeric_limits<int>::max();
    }
}

// Duration of one picture of an input stream in microseconds, 0 when unknown.
int64_t PictureDuration(const TInputStream& ist, const AVPacket* pkt) {
    // Sources are tried in order: the decoder's frame rate, the stream's average rate, its
    // r_frame_rate, then the packet's own duration. 25/1 gives 40000 microseconds, 30000/1001
    // gives 33367.
    const AVCodecContext* dec = ist.Codec;
    if (dec && dec->framerate.num > 0 && dec->framerate.den > 0)
        return ff::av_rescale(1000000, dec->framerate.den, dec->framerate.num);
    const AVRational rate =
        ist.Stream->avg_frame_rate.num > 0 ? ist.Stream->avg_frame_rate : ist.Stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) return ff::av_rescale(1000000, rate.den, rate.num);
    if (pkt && pkt->duration > 0)
        return ff::av_rescale_q(pkt->duration, ist.Stream->time_base, kMicroseconds);
    return 0;
}

}  // namespace

// Picks the file to read next so that the outputs advance together. Without FInputSync it is the
// file behind the output that has got least far; with it, the file whose input clock is lowest.
// Outputs at 2.0 s from file 0 and 1.5 s from file 1 give file 1 and outputSeconds 1.5. Ties keep
// the earlier output. The result is -1 when each source file has ended or an output has reached
// its frame limit.
int TTranscodeRun::NextInputFile(double& outputSeconds) const {
    double iptsMin = 1e100;
    outputSeconds = 1e100;
    int fileIndex = -1;
    for (const auto& ostPtr : outputStreams_) {
        const TOutputStream& ost = *ostPtr;
        const TInputStream& ist = *inputStreams_[ost.SourceIndex];
        const AVMediaType type = OutputType(ost);
        double opts;
        if (type == AVMEDIA_TYPE_VIDEO && ost.EncodingNeeded) {
            // Encoded video is timed by its stage's sync counter, in ticks of the encoder's time
            // base.
            opts = static_cast<double>(ost.Figures.SyncPts) * av_q2d(ost.Codec->time_base);
        } else {
            // Copied streams (video too) are timed by what reached the muxer.
            const int64_t last = ost.LastPts == AV_NOPTS_VALUE ? 0 : ost.LastPts;
            opts = static_cast<double>(last) * av_q2d(ost.Stream->time_base);
        }
        const double ipts = static_cast<double>(ist.Pts);
        if (!inputFiles_[ist.FileIndex].EofReached) {
            if (ipts < iptsMin) {
                iptsMin = ipts;
                if (s_.FInputSync) fileIndex = ist.FileIndex;
            }
            if (opts < outputSeconds) {
                outputSeconds = opts;
                if (!s_.FInputSync) fileIndex = ist.FileIndex;
            }
        }
        // One stream at its limit ends the loop for the whole run, even if its file has already
        // ended. A limit of 0 ends it before the first packet.
        if (ost.Figures.FrameNumber >= MaxFramesOf(s_, type)) return -1;
    }
    return fileIndex;
}

bool TTranscodeRun::OutputSizeLimitReached() const {
    // A limit of 0 means none, and only the first output file is measured. Seeking by 0 from the
    // current position just reports that position.
    if (s_.FLimitFileSize == 0 || s_.FOutputFileCount <= 0) return false;
    AVIOContext* pb = t_.FOutputFiles[0]->pb;
    return pb && ff::avio_seek(pb, 0, SEEK_CUR) > s_.FLimitFileSize;
}

void TTranscodeRun::AdjustTimestamps(TInputStream& ist, int fileIndex, AVPacket* pkt) {
    const AVRational tb = ist.Stream->time_base;
    // The offset collected from earlier clock jumps is applied first, so the jump test below sees
    // times that already run on from the previous packets.
    if (inputFiles_[fileIndex].TsOffset != 0) {
        const int64_t offset = ff::av_rescale_q(inputFiles_[fileIndex].TsOffset, kMicroseconds, tb);
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    }
    // The scale table has kMaxStreams entries per file, so streams beyond it are left unscaled; so
    // are those with a scale of 0.
    const double scale = ist.Index < kMaxStreams ? s_.FInputTSScales[fileIndex][ist.Index] : 0;
    if (scale != 0) {
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts = static_cast<int64_t>(std::nearbyint(pkt->pts * scale));
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts = static_cast<int64_t>(std::nearbyint(pkt->dts * scale));
    }
    // Without a decoding time or an expected time there is nothing to compare, and FCopyTS asks
    // for the input's times as they are.
    if (pkt->dts == AV_NOPTS_VALUE || ist.NextPts == AV_NOPTS_VALUE || s_.FCopyTS) return;
    // A jump in the input's clock becomes part of the file's offset, so that the output's
    // clock runs on.
    const int64_t pktDts = ff::av_rescale_q(pkt->dts, tb, kMicroseconds);
    // Expected time 5,000,000 and a packet at 65,000,000 give a delta of 60,000,000. With a
    // 10-second threshold the file's offset drops by that much, and this packet is shifted back to
    // 5,000,000. A packet more than one microsecond before the current time counts as a jump even
    // below the threshold; that microsecond absorbs rounding.
    const int64_t delta = pktDts - ist.NextPts;
    if (std::llabs(delta) > static_cast<int64_t>(s_.FDtsDeltaThreshold * 1000000.0) ||
        pktDts + 1 < ist.Pts) {
        inputFiles_[fileIndex].TsOffset -= delta;
        if (s_.FVerbose > 2)
            t_.Log(1, FormatText("timestamp discontinuity %lld, new offset= %lld",
                                 static_cast<long long>(delta),
                                 static_cast<long long>(inputFiles_[fileIndex].TsOffset)));
        // The offset was added to this packet before the jump was found, so the packet is
        // corrected by hand; later ones get the new offset at the top.
        const int64_t shift = ff::av_rescale_q(delta, kMicroseconds, tb);
        pkt->dts -= shift;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
    }
}

void TTranscodeRun::Loop() {
    for (;;) {
        t_.WaitWhilePaused();
        if (t_.FStopRequested) break;
        double outputSeconds = 0;
        const int fileIndex = NextInputFile(outputSeconds);
        if (fileIndex < 0) break;
        // outputSeconds belongs to the output that is furthest behind, so the loop stops only once
        // each output whose file still has data has reached the recording time.
        if (static_cast<double>(s_.FRecordingTime) / 1000000.0 <= outputSeconds) break;
        if (OutputSizeLimitReached()) break;
        AVFormatContext* ic = t_.FInputFiles[fileIndex].get();
        AVPacket* pkt = readPacket_.get();
        // Any read failure counts as the end of this file, and NextInputFile then no longer picks
        // it. The other files go on unless FShortest is set.
        if (ff::av_read_frame(ic, pkt) < 0) {
            inputFiles_[fileIndex].EofReached = 1;
            if (s_.FShortest) break;
            continue;
        }
        TInputFile& file = inputFiles_[fileIndex];
        if (s_.FDoPktDump)
            ff::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt, s_.FDoHexDump,
                                 pkt->stream_index < file.StreamCount
                                     ? ic->streams[pkt->stream_index]
                                     : ic->streams[0]);
        // A stream that turns up after set-up has an index of StreamCount or more and no record,
        // so its packets are skipped. Otherwise FirstStream 2 and packet stream 1 lead to record
        // 3.
        if (pkt->stream_index < file.StreamCount &&
            !inputStreams_[file.FirstStream + pkt->stream_index]->Discard) {
            const int istIndex = file.FirstStream + pkt->stream_index;
            TInputStream& ist = *inputStreams_[istIndex];
            AdjustTimestamps(ist, fileIndex, pkt);
            if (ProcessInputPacket(ist, istIndex, pkt) < 0 && s_.FVerbose >= 0)
                t_.Log(1,
                       FormatText("Error while decoding stream #%d.%d", ist.FileIndex, ist.Index));
        }
        // The same packet object is reused for each read, so its data is released here whether or
        // not the packet was used.
        ff::av_packet_unref(pkt);
        if (audioWorker_) writer_->WritePending(writer_->JobsPending());
        const int64_t now = ff::av_gettime();
        if (now - lastReport_ > s_.ReportInterval) {
            lastReport_ = now;
            ReportProgress(false);
        }
    }
}

void TTranscodeRun::EndRun() {
    // The decoders' last blocks and the stages' flush go where the audio is encoded; the
    // writer keeps their order.
    for (size_t i = 0; i < inputStreams_.size(); ++i)
        if (inputStreams_[i]->DecodingNeeded)
            ProcessInputPacket(*inputStreams_[i], static_cast<int>(i), nullptr);
    // The worker can still produce packets from that flush, so it has to finish before the writer
    // closes the files.
    FinishAudioWorker();
    const std::string trailerFailure = writer_->Finish();
    ReportProgress(true);
    // The codecs are closed before the failures below are thrown, so a failed run leaves none of
    // them open.
    t_.CloseOpenEncoders();
    t_.CloseOpenDecoders();
    // A trailer that could not be written (a full disk) leaves an output that only looks
    // complete: the run fails.
    if (!trailerFailure.empty()) throw FFMpegException(trailerFailure);
    // Headers and a trailer around nothing play as nothing. (A stopped run keeps what it
    // has, as every stopped run does.)
    if (writer_->MediaPacketsWritten() == 0 && !t_.FStopRequested)
        throw FFMpegException("No media data could be read from the input");
    // Data the system took but lost (a failed write-back, a file whose folder was removed)
    // shows only now.
    for (int i = 0; i < s_.FOutputFileCount; ++i)
        if (OutputFileIO* io = t_.OutputIO(i); io && io->Finish() != 0)
            throw FFMpegException(io->FailureText());
    // Reached only when nothing above threw; a stopped run stays marked as unfinished.
    t_.FFinished = !t_.FStopRequested;
}

void TTranscodeRun::PaceInput(TInputStream& ist) {
    if (!ist.RateEmu) return;
    // Stream time minus the wall time elapsed since set-up: 2.0 s of stream after 1.8 s gives
    // 200,000, a sleep of 200 ms. A lead of up to 50 ms is let through without sleeping.
    const int64_t ahead = ist.Pts - (ff::av_gettime() - ist.Start);
    if (ahead > 50000) std::this_thread::sleep_for(std::chrono::milliseconds(ahead / 1000));
    ++ist.Frame;
}

// Returns 0 when the packet was handled and -1 on failure; a null packet means the end of the
// input. Pts is the time of the current data and NextPts that of what follows. A packet's dts sets
// both, and durations carry them on until the next dts.
int TTranscodeRun::ProcessInputPacket(TInputStream& ist, int istIndex, AVPacket* pkt) {
    if (ist.NextPts == AV_NOPTS_VALUE) ist.NextPts = ist.Pts;
    if (pkt && pkt->dts != AV_NOPTS_VALUE)
        ist.NextPts = ist.Pts = ff::av_rescale_q(pkt->dts, ist.Stream->time_base, kMicroseconds);
    const AVMediaType type = InputType(ist);
    // Decoding moves ist.Pts on, so the packet's own time is kept for the outputs that copy it.
    const int64_t packetPts = ist.Pts;

    if (!ist.DecodingNeeded) {
        if (pkt) PassCopiedPacket(ist, istIndex, pkt, packetPts);
        return 0;
    }
    if (type == AVMEDIA_TYPE_SUBTITLE) {
        if (!pkt) return 0;
        return DecodeSubtitle(ist, istIndex, pkt, packetPts);
    }
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) return -1;
    // A drained decoder takes no more input, and this also keeps a second null packet from
    // flushing again.
    if (ist.DecoderFlushed) return 0;
    const int result = DecodePacket(ist, istIndex, pkt);
    if (pkt) {
        // Copying outputs get the packet even when decoding it failed; the failure is still
        // returned to the caller.
        DispatchCopy(ist, istIndex, pkt, packetPts);
    } else {
        // This must come after DecodePacket, because the frames drained from the decoder still
        // have to reach the encoders.
        FlushEncoders(istIndex);
    }
    return result;
}

// Keeps the clock running without a decoder. Audio without a packet duration uses the frame size:
// 1024 samples at 48000 Hz add 21333 microseconds. Types other than audio and video add nothing
// and wait for the next dts.
void TTranscodeRun::PassCopiedPacket(TInputStream& ist, int istIndex, const AVPacket* pkt,
                                     int64_t packetPts) {
    ist.Pts = ist.NextPts;
    const AVMediaType type = InputType(ist);
    if (type == AVMEDIA_TYPE_AUDIO) {
        const AVCodecParameters* par = ist.Stream->codecpar;
        if (pkt->duration > 0)
            ist.NextPts += ff::av_rescale_q(pkt->duration, ist.Stream->time_base, kMicroseconds);
        else if (par->sample_rate > 0)
            ist.NextPts += 1000000LL * par->frame_size / par->sample_rate;
    } else if (type == AVMEDIA_TYPE_VIDEO) {
        ist.NextPts += pkt->duration > 0
                           ? ff::av_rescale_q(pkt->duration, ist.Stream->time_base, kMicroseconds)
                           : PictureDuration(ist, pkt);
    }
    PaceInput(ist);
    DispatchCopy(ist, istIndex, pkt, packetPts);
}

int TTranscodeRun::DecodeSubtitle(TInputStream& ist, int istIndex, const AVPacket* pkt,
                                  int64_t packetPts) {
    AVSubtitle sub{};
    int got = 0;
    ist.Pts = ist.NextPts;
    // A subtitle that fails to decode is not copied either, as this returns before DispatchCopy.
    if (ff::avcodec_decode_subtitle2(ist.Codec, &sub, &got, const_cast<AVPacket*>(pkt)) < 0)
        return -1;
    if (got) {
        PaceInput(ist);
        if (s_.FStartTime == 0 || ist.Pts >= s_.FStartTime)
            DispatchSubtitle(ist, istIndex, &sub, pkt->pts);
        // The encoders only borrow the subtitle, so it is freed here, also when it lies before the
        // start time and was not dispatched.
        ff::avsubtitle_free(&sub);
    }
    DispatchCopy(ist, istIndex, pkt, packetPts);
    return 0;
}

// One packet can yield no frame or several, so frames are taken until the decoder asks for more
// input or reports its end. A null packet starts the drain.
int TTranscodeRun::DecodePacket(TInputStream& ist, int istIndex, AVPacket* pkt) {
    AVCodecContext* dec = ist.Codec;
    int ret = ff::avcodec_send_packet(dec, pkt);
    if (!pkt) ist.DecoderFlushed = true;
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) return -1;
    const bool audio = InputType(ist) == AVMEDIA_TYPE_AUDIO;
    AVFrame* frame = decodedFrame_.get();
    for (int frames = 1;; ++frames) {
        ret = ff::avcodec_receive_frame(dec, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
        if (ret < 0) return -1;
        // Each frame starts where the previous one ended, since the handlers add its length to
        // NextPts. Two blocks of 1024 samples at 48000 Hz from a packet at 1,000,000 start at
        // 1,000,000 and 1,021,333.
        ist.Pts = ist.NextPts;
        if (audio) {
            if (frames > 1 && pkt && s_.FVerbose > 0 && t_.FLogProc)
                t_.Log(0,
                       FormatText("Multiple frames in a packet from stream %d", pkt->stream_index));
            const bool usable = HandleAudioFrame(ist, istIndex, frame);
            // The frame is released before the result is tested, so a refused block does not keep
            // its buffers.
            ff::av_frame_unref(frame);
            if (!usable) return -1;
        } else {
            HandleVideoFrame(ist, istIndex, frame, pkt);
        }
    }
}

bool TTranscodeRun::HandleAudioFrame(TInputStream& ist, int istIndex, AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    const int rate = frame->sample_rate > 0 ? frame->sample_rate : ist.Codec->sample_rate;
    if (channels <= 0 || rate <= 0 ||
        !IsConvertibleSampleFormat(static_cast<AVSampleFormat>(frame->format)))
        return false;
    // The rate may have come from the decoder context; storing it in the frame lets the audio
    // stages work with the same value as the clock below.
    frame->sample_rate = rate;
    // The clock advances before the start time is tested, so blocks skipped ahead of the start
    // still count.
    ist.NextPts += 1000000LL * frame->nb_samples / rate;
    PaceInput(ist);
    if (s_.FStartTime == 0 || ist.Pts >= s_.FStartTime) DispatchAudio(istIndex, *frame);
    return true;
}

void TTranscodeRun::HandleVideoFrame(TInputStream& ist, int istIndex, AVFrame* frame,
                                     const AVPacket* pkt) {
    ist.Quality = frame->quality;
    ist.NextPts += PictureDuration(ist, pkt);
    // Preparation runs before the start-time test, so pictures that are then skipped pass through
    // it too. The result reaches EncodeVideo through the member and is cleared afterwards, so it
    // cannot apply to a later picture.
    pictureInHookBuffer_ = videoPreparer_.Prepare(ist.Pts, frame);
    PaceInput(ist);
    if (s_.FStartTime == 0 || ist.Pts >= s_.FStartTime) DispatchVideo(ist, istIndex, frame);
    ff::av_frame_unref(frame);
    pictureInHookBuffer_ = false;
}

// Audio goes either to the worker or to the stages on this thread, never to both.
void TTranscodeRun::DispatchAudio(int istIndex, const AVFrame& block) {
    if (audioWorker_) {
        SubmitAudio(istIndex, &block);
    } else if (audio_) {
        TLoopAudioSink sink(*this);
        audio_->Encode(istIndex, block, InputClocks(), sink);
    }
}

void TTranscodeRun::DispatchVideo(TInputStream& ist, int istIndex, AVFrame* picture) {
    for (auto& ost : outputStreams_) {
        if (ost->SourceIndex != istIndex || !ost->EncodingNeeded) continue;
        int frameSize = 0;
        EncodeVideo(*ost, ist, picture, frameSize);
        // A frame size of 0 leaves no line in the statistics file.
        if (!s_.FVStatsFileName.empty() && frameSize)
            t_.WriteVideoStats(ViewOf(*ost), frameSize, counters_);
    }
}

void TTranscodeRun::DispatchSubtitle(TInputStream& ist, int istIndex, AVSubtitle* sub,
                                     int64_t pts) {
    for (auto& ost : outputStreams_) {
        if (ost->SourceIndex != istIndex || !ost->EncodingNeeded) continue;
        EncodeSubtitle(*ost, ist, sub, pts);
    }
}

void TTranscodeRun::DispatchCopy(TInputStream& ist, int istIndex, const AVPacket* pkt,
                                 int64_t packetPts) {
    if (s_.FStartTime != 0 && packetPts < s_.FStartTime) return;
    for (auto& ost : outputStreams_) {
        if (ost->SourceIndex != istIndex || ost->EncodingNeeded) continue;
        const int64_t saved = ist.Pts;
        // CopyPacket takes its time from ist.Pts, which decoding may have moved past this packet,
        // so the packet's time is put in for the call and the clock restored after it.
        ist.Pts = packetPts;
        CopyPacket(*ost, ist, *pkt);
        ist.Pts = saved;
    }
}

void TTranscodeRun::CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket& pkt) {
    // A copied stream has to begin with a key packet; until one has been written, the others are
    // dropped.
    if (ost.Figures.FrameNumber == 0 && !(pkt.flags & AV_PKT_FLAG_KEY)) return;
    // The largest int64 stands for no recording limit. Otherwise packets from the start time plus
    // the recording time onwards are left out.
    if (s_.FRecordingTime != std::numeric_limits<int64_t>::max() &&
        ist.Pts - s_.FStartTime >= s_.FRecordingTime)
        return;
    const AVMediaType type = InputType(ist);
    if (type == AVMEDIA_TYPE_AUDIO) {
        counters_.AudioSize += pkt.size;
    } else if (type == AVMEDIA_TYPE_VIDEO) {
        counters_.VideoSize += pkt.size;
        ++ost.Figures.SyncPts;
    }
    AVPacket* out = ost.Packet.get();
    if (ff::av_packet_ref(out, &pkt) < 0) return;
    const AVRational inTb = ist.Stream->time_base;
    const AVRational outTb = ost.Stream->time_base;
    out->stream_index = ost.Index;
    // An unknown pts stays unknown, but a missing dts is replaced by the packet's time from
    // ist.Pts. For example, 40 ticks of 1/1000 become 3600 ticks of 1/90000.
    out->pts = pkt.pts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt.pts, inTb, outTb) : AV_NOPTS_VALUE;
    out->dts = pkt.dts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt.dts, inTb, outTb)
                                         : ff::av_rescale_q(ist.Pts, kMicroseconds, outTb);
    out->duration = ff::av_rescale_q(pkt.duration, inTb, outTb);
    out->flags = pkt.flags;
    writer_->Write(ost, out);
    ++ost.Figures.FrameNumber;
}

void TTranscodeRun::FlushEncoders(int istIndex) {
    // Audio stages are flushed where they are, each once.
    if (audioWorker_) {
        // A null block tells the audio side to flush the stages fed by this input, in order after
        // the blocks already submitted.
        SubmitAudio(istIndex, nullptr);
    } else if (audio_) {
        TLoopAudioSink sink(*this);
        audio_->Flush(istIndex, sink);
    }
    for (auto& ostPtr : outputStreams_) {
        TOutputStream& ost = *ostPtr;
        if (ost.SourceIndex != istIndex || !ost.EncodingNeeded || ost.EncoderFlushed) continue;
        if (OutputType(ost) == AVMEDIA_TYPE_VIDEO) FlushVideo(ost);
        // Set for audio and subtitle streams as well, although only video is flushed in this loop.
        ost.EncoderFlushed = true;
    }
}

// Figures are copied, while the file, stream and codec pointers are borrowed, so a view must not
// outlive the run's tables.
TCustomFFmpeg::TOutputStreamView TTranscodeRun::ViewOf(const TOutputStream& ost) const {
    TCustomFFmpeg::TOutputStreamView v;
    v.File = ost.File;
    v.Stream = ost.Stream;
    v.Codec = ost.Codec;
    v.EncodingNeeded = ost.EncodingNeeded != 0;
    v.LastPts = ost.LastPts;
    v.Figures = ost.Figures;
    return v;
}

void TTranscodeRun::ReportProgress(bool final) {
    std::vector<TCustomFFmpeg::TOutputStreamView> views;
    views.reserve(outputStreams_.size());
    for (const auto& ost : outputStreams_) views.push_back(ViewOf(*ost));
    t_.ReportProgress(views, counters_, final);
}

}  // namespace vellasto

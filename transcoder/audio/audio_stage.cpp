// Audio output: timeline correction, then the stream's converter (format, rate, channels,
// volume, whole encoder frames), encoding.
#include "transcoder/audio/audio_stage.h"

#include <algorithm>
#include <limits>

#include "codecs/encoder_library_state.h"
#include "transcoder/audio/audio_sync.h"
#include "transcoder/ffmpeg_exception.h"
#include "transcoder/text_format.h"

namespace vellasto {

void TAudioStage::Open(AVCodecContext* encoder, int volume) {
    enc_ = encoder;
    converter_.Open(*encoder, volume);
}

void TAudioStage::Start(const TAudioStageSettings& settings, int streamIndex,
                        const AVRational* streamTimeBase, bool sharedLibraryState) {
    settings_ = settings;
    streamIndex_ = streamIndex;
    streamTimeBase_ = streamTimeBase;
    sharedLibraryState_ = sharedLibraryState;
    if (!packet_) packet_.reset(ff::av_packet_alloc());
    if (!packet_) throw FFMpegException("Out of memory");
}

void TAudioStage::Encode(const AVFrame& block, int64_t inputPts, int& isStart, TStageOutput& out) {
    AVCodecContext* enc = enc_;
    TAudioConverter& converter = converter_;
    const int encChannels = enc->ch_layout.nb_channels;
    const int encRate = enc->sample_rate;
    const int decChannels = block.ch_layout.nb_channels;
    const int decRate = block.sample_rate;
    if (!converter.Accept(block))
        throw FFMpegException(
            FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", decChannels,
                       decRate, encChannels, encRate));

    // The timeline rules count in 16-bit bytes of the decoder's and the encoder's channels.
    const int decFrameBytes = 2 * decChannels;
    TAudioSyncInput in;
    in.syncMethod = settings_.SyncMethod;
    in.driftThreshold = settings_.DriftThreshold;
    in.inputSeconds = static_cast<double>(inputPts - settings_.StartTime) / 1000000.0;
    in.encRate = encRate;
    in.encChannels = encChannels;
    in.decRate = decRate;
    in.decChannels = decChannels;
    in.syncPts = figures_.SyncPts;
    // Samples the resampler has taken but not yet given out are behind the output clock
    // just as those waiting in the queue.
    in.fifoBytes = (converter.QueuedSamples() + converter.HeldSamples()) * 2 * encChannels;
    in.blockBytes = block.nb_samples * decFrameBytes;
    in.isStart = isStart != 0;
    const TAudioSyncDecision d = DecideAudioSync(in);
    int skip = 0, silence = 0;
    switch (d.kind) {
        case TAudioSyncDecision::kSetClock: {
            // Our AMR-NB stream starts with the video at zero: a first block due later is
            // preceded by silence rather than by a gap the player may not fill.
            const int64_t gap = (d.syncPts - figures_.SyncPts) * decRate / encRate;
            if (amrNb_ && figures_.FrameNumber == 0 && in.fifoBytes == 0 && gap > 0 &&
                gap * decFrameBytes + in.blockBytes <= kMaxPaddedBlockBytes) {
                silence = static_cast<int>(gap);
                break;
            }
            figures_.SyncPts = d.syncPts;
            break;
        }
        case TAudioSyncDecision::kDrop:
            if (settings_.Verbose > 2) out.Log(1, d.message);
            skip = d.bytes / decFrameBytes;
            if (skip >= block.nb_samples) return;
            isStart = 0;
            break;
        case TAudioSyncDecision::kPad:
            if (d.clearIsStart) isStart = 0;
            silence = d.bytes / decFrameBytes;
            if (settings_.Verbose > 2) out.Log(1, d.message);
            break;
        case TAudioSyncDecision::kCompensate:
            if (settings_.Verbose > 2) out.Log(1, d.message);
            converter.Compensate(d.compensation, encRate);
            break;
        case TAudioSyncDecision::kNone:
            break;
    }

    // Samples at or past the recording time are not output.
    int64_t limit = std::numeric_limits<int64_t>::max();
    if (settings_.RecordingTime != std::numeric_limits<int64_t>::max())
        limit = ff::av_rescale(settings_.RecordingTime, encRate, AV_TIME_BASE) -
                (figures_.SyncPts + converter.QueuedSamples());
    if (!converter.Convert(block, skip, silence, limit)) return;
    EncodeQueued(out);
}

void TAudioStage::EncodeQueued(TStageOutput& out) {
    TAudioConverter& converter = converter_;
    const int frameSize = enc_->frame_size;
    if (frameSize > 1) {
        while (converter.QueuedSamples() >= frameSize) {
            EncodeFrame(converter.TakeFrame(frameSize, frameSize), out);
            figures_.SyncPts += frameSize;
        }
    } else if (converter.QueuedSamples() > 0) {
        // Encoders that take any number of samples get each block as it comes.
        const int samples = static_cast<int>(converter.QueuedSamples());
        EncodeFrame(converter.TakeFrame(samples, samples), out);
        figures_.SyncPts += samples;
    }
}

void TAudioStage::EncodeFrame(AVFrame* frame, TStageOutput& out) {
    if (!frame) return;
    const int count = frame->nb_samples;
    // Frame times follow the output clock but never step back, so that the muxer always
    // sees increasing time stamps even when the input's clock jitters.
    int64_t pts = figures_.SyncPts;
    if (nextPts_ != AV_NOPTS_VALUE && pts < nextPts_) pts = nextPts_;
    nextPts_ = pts + count;
    ++figures_.FrameNumber;  // the "aframes" limit counts encoder frames
    if (amrNb_) {
        AVPacket* pkt = packet_.get();
        if (ff::av_new_packet(pkt, TAmrNbEncoder::kMaxPacketSize) < 0) return;
        const int n =
            amrNb_->Encode(reinterpret_cast<const int16_t*>(frame->extended_data[0]), pkt->data);
        if (n <= 0) {
            ff::av_packet_unref(pkt);
            return;
        }
        ff::av_shrink_packet(pkt, n);
        pkt->stream_index = streamIndex_;
        // The encoder's look-ahead delays its output: the first packet starts that much
        // before zero, and the muxer's edit list hides it.
        pkt->pts = pkt->dts = pts - TAmrNbEncoder::kDelay;
        pkt->duration = TAmrNbEncoder::kFrameSize;
        pkt->flags |= AV_PKT_FLAG_KEY;
        ff::av_packet_rescale_ts(pkt, AVRational{1, TAmrNbEncoder::kSampleRate}, *streamTimeBase_);
        out.Write(pkt);
        return;
    }
    frame->pts = pts;
    EncodeAndWrite(frame, out);
}

void TAudioStage::Flush(TStageOutput& out) {
    AVCodecContext* enc = enc_;
    TAudioConverter& converter = converter_;
    const int frameSize = enc->frame_size;
    // What is left continues the samples already sent, whatever the input clock said last.
    if (nextPts_ != AV_NOPTS_VALUE) figures_.SyncPts = nextPts_;
    // Samples still inside the resampler belong to the output too.
    converter.Drain();
    EncodeQueued(out);
    const int rest = static_cast<int>(converter.QueuedSamples());
    if (frameSize > 1 && rest > 0) {
        // The encoder takes whole frames only unless it says otherwise: the tail is then
        // completed with silence rather than lost.
        const bool shortFrameOk = !amrNb_ && enc->codec &&
                                  (enc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME |
                                                               AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
        EncodeFrame(converter.TakeFrame(rest, shortFrameOk ? rest : frameSize), out);
        figures_.SyncPts += rest;
    }
    if (!amrNb_) EncodeAndWrite(nullptr, out);
}

void TAudioStage::EncodeAndWrite(AVFrame* frame, TStageOutput& out) {
    EncoderUseGuard libraryState(sharedLibraryState_);
    int ret = ff::avcodec_send_frame(enc_, frame);
    if (ret < 0 && ret != AVERROR_EOF) return;  // a block the encoder refuses is skipped
    AVPacket* pkt = packet_.get();
    for (;;) {
        ret = ff::avcodec_receive_packet(enc_, pkt);
        if (ret < 0) break;  // EAGAIN, the end, or a failure: nothing more from this block
        ReadQualityStats(figures_, pkt);
        pkt->stream_index = streamIndex_;
        ff::av_packet_rescale_ts(pkt, enc_->time_base, *streamTimeBase_);
        out.Write(pkt);
    }
}

}  // namespace vellasto

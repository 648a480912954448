// Audio output: timeline correction, then the stream's converter (rate, channels, whole
// encoder frames in the encoder's sample format), encoding.
#include <algorithm>
#include <cstring>
#include <limits>

#include "transcoder/audio/audio_sync.h"
#include "transcoder/run/transcode_run.h"
#include "transcoder/text_format.h"

namespace vellasto {

void TTranscodeRun::EncodeAudio(TOutputStream& ost, TInputStream& ist, const uint8_t* data,
                                int size, int decRate, int decChannels) {
    AVCodecContext* enc = ost.Codec;
    TAudioConverter& converter = ost.Audio;
    const int encChannels = enc->ch_layout.nb_channels;
    const int encRate = enc->sample_rate;
    if (!converter.Accept(decRate, decChannels))
        throw FFMpegException(
            FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", decChannels,
                       decRate, encChannels, encRate));

    TAudioSyncInput in;
    in.syncMethod = t_.FAudioSyncMethod;
    in.driftThreshold = t_.FAudioDriftThreshold;
    in.inputSeconds = static_cast<double>(ost.SyncInput->Pts - t_.FStartTime) / 1000000.0;
    in.encRate = encRate;
    in.encChannels = encChannels;
    in.decRate = decRate;
    in.decChannels = decChannels;
    in.syncPts = ost.SyncPts;
    in.fifoBytes = converter.QueuedBytes();
    in.blockBytes = size;
    in.isStart = ist.IsStart != 0;
    const TAudioSyncDecision d = DecideAudioSync(in);
    switch (d.kind) {
        case TAudioSyncDecision::kSetClock:
            ost.SyncPts = d.syncPts;
            break;
        case TAudioSyncDecision::kDrop:
            if (t_.FVerbose > 2) t_.Log(1, d.message);
            data += d.bytes;
            size -= d.bytes;
            if (size <= 0) return;
            ist.IsStart = 0;
            break;
        case TAudioSyncDecision::kPad:
            if (padBuffer_.size() < static_cast<size_t>(d.bytes + size))
                padBuffer_.resize(static_cast<size_t>(d.bytes + size));
            if (d.clearIsStart) ist.IsStart = 0;
            std::memset(padBuffer_.data(), 0, d.bytes);
            std::memmove(padBuffer_.data() + d.bytes, data, size);
            data = padBuffer_.data();
            size += d.bytes;
            if (t_.FVerbose > 2) t_.Log(1, d.message);
            break;
        case TAudioSyncDecision::kCompensate:
            if (t_.FVerbose > 2) t_.Log(1, d.message);
            converter.Compensate(d.compensation, encRate);
            break;
        case TAudioSyncDecision::kNone:
            break;
    }

    if (!converter.Convert(data, size)) return;

    // Samples at or past the recording time are not output.
    if (t_.FRecordingTime != std::numeric_limits<int64_t>::max() && size > 0) {
        const int64_t queued = ost.SyncPts + converter.QueuedSamples();
        const int64_t allowed = ff::av_rescale(t_.FRecordingTime, encRate, AV_TIME_BASE) - queued;
        if (allowed <= 0)
            size = 0;
        else if (allowed < size / (2 * encChannels))
            size = static_cast<int>(allowed) * 2 * encChannels;
    }

    const int frameSize = enc->frame_size;
    if (frameSize > 1) {
        converter.Queue(data, size);
        while (const int16_t* frame = converter.NextFrame(frameSize)) {
            EncodeAudioFrame(ost, frame, frameSize);
            ost.SyncPts += frameSize;
        }
    } else if (size > 0) {
        const int samples = size / (2 * encChannels);
        EncodeAudioFrame(ost, reinterpret_cast<const int16_t*>(data), samples);
        ost.SyncPts += samples;
    }
}

void TTranscodeRun::EncodeAudioFrame(TOutputStream& ost, const int16_t* samples, int count) {
    // Frame times follow the output clock but never step back, so that the muxer always
    // sees increasing time stamps even when the input's clock jitters.
    int64_t pts = ost.SyncPts;
    if (ost.NextAudioPts != AV_NOPTS_VALUE && pts < ost.NextAudioPts) pts = ost.NextAudioPts;
    ost.NextAudioPts = pts + count;
    ++ost.FrameNumber;  // the "aframes" limit counts encoder frames
    if (ost.AmrNb) {
        AVPacket* pkt = ost.Packet.get();
        if (ff::av_new_packet(pkt, TAmrNbEncoder::kMaxPacketSize) < 0) return;
        const int n = ost.AmrNb->Encode(samples, pkt->data);
        if (n <= 0) {
            ff::av_packet_unref(pkt);
            return;
        }
        ff::av_shrink_packet(pkt, n);
        t_.FAudioSize += n;
        pkt->stream_index = ost.Index;
        pkt->pts = pkt->dts = pts;
        pkt->duration = TAmrNbEncoder::kFrameSize;
        pkt->flags |= AV_PKT_FLAG_KEY;
        ff::av_packet_rescale_ts(pkt, AVRational{1, TAmrNbEncoder::kSampleRate},
                                 ost.Stream->time_base);
        WritePacket(ost, pkt);
        return;
    }
    AVFrame* frame = ost.Audio.EncoderFrame(samples, count);
    if (!frame) return;
    frame->pts = pts;
    EncodeAndWrite(ost, frame, t_.FAudioSize);
}

void TTranscodeRun::FlushAudio(TOutputStream& ost) {
    AVCodecContext* enc = ost.Codec;
    TAudioConverter& converter = ost.Audio;
    const int frameSize = enc->frame_size;
    // What is left continues the samples already sent, whatever the input clock said last.
    if (ost.NextAudioPts != AV_NOPTS_VALUE) ost.SyncPts = ost.NextAudioPts;
    // Samples still inside the resampler belong to the output too.
    int drained = 0;
    if (const int16_t* tail = converter.DrainResampler(drained)) {
        if (frameSize > 1) {
            converter.Queue(reinterpret_cast<const uint8_t*>(tail),
                            drained * converter.EncoderChannels() * 2);
        } else {
            EncodeAudioFrame(ost, tail, drained);
            ost.SyncPts += drained;
        }
    }
    if (frameSize > 1) {
        while (const int16_t* frame = converter.NextFrame(frameSize)) {
            EncodeAudioFrame(ost, frame, frameSize);
            ost.SyncPts += frameSize;
        }
        // The encoder takes whole frames only unless it says otherwise: the tail is then
        // completed with silence rather than lost.
        const bool shortFrameOk = !ost.AmrNb && enc->codec &&
                                  (enc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME |
                                                               AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
        int samples = 0;
        if (const int16_t* rest = converter.TakeRest(frameSize, !shortFrameOk, samples)) {
            EncodeAudioFrame(ost, rest, shortFrameOk ? samples : frameSize);
            ost.SyncPts += samples;
        }
    }
    if (!ost.AmrNb) EncodeAndWrite(ost, nullptr, t_.FAudioSize);
}

}  // namespace vellasto

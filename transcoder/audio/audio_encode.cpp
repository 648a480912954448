// Audio output: timeline correction, then the stream's converter (format, rate, channels,
// volume, whole encoder frames), encoding.
#include <algorithm>
#include <limits>

#include "transcoder/audio/audio_sync.h"
#include "transcoder/run/transcode_run.h"
#include "transcoder/text_format.h"

namespace vellasto {

void TTranscodeRun::EncodeAudio(TOutputStream& ost, TInputStream& ist, const AVFrame& block,
                                int64_t inputPts) {
    AVCodecContext* enc = ost.Codec;
    TAudioConverter& converter = ost.Audio;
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
    in.syncMethod = t_.FAudioSyncMethod;
    in.driftThreshold = t_.FAudioDriftThreshold;
    in.inputSeconds = static_cast<double>(inputPts - t_.FStartTime) / 1000000.0;
    in.encRate = encRate;
    in.encChannels = encChannels;
    in.decRate = decRate;
    in.decChannels = decChannels;
    in.syncPts = ost.SyncPts;
    // Samples the resampler has taken but not yet given out are behind the output clock
    // just as those waiting in the queue.
    in.fifoBytes = (converter.QueuedSamples() + converter.HeldSamples()) * 2 * encChannels;
    in.blockBytes = block.nb_samples * decFrameBytes;
    in.isStart = ist.IsStart != 0;
    const TAudioSyncDecision d = DecideAudioSync(in);
    int skip = 0, silence = 0;
    switch (d.kind) {
        case TAudioSyncDecision::kSetClock: {
            // Our AMR-NB stream starts with the video at zero: a first block due later is
            // preceded by silence rather than by a gap the player may not fill.
            const int64_t gap = (d.syncPts - ost.SyncPts) * decRate / encRate;
            if (ost.AmrNb && ost.FrameNumber == 0 && in.fifoBytes == 0 && gap > 0 &&
                gap * decFrameBytes + in.blockBytes <= kMaxPaddedBlockBytes) {
                silence = static_cast<int>(gap);
                break;
            }
            ost.SyncPts = d.syncPts;
            break;
        }
        case TAudioSyncDecision::kDrop:
            if (t_.FVerbose > 2) LogAudio(d.message);
            skip = d.bytes / decFrameBytes;
            if (skip >= block.nb_samples) return;
            ist.IsStart = 0;
            break;
        case TAudioSyncDecision::kPad:
            if (d.clearIsStart) ist.IsStart = 0;
            silence = d.bytes / decFrameBytes;
            if (t_.FVerbose > 2) LogAudio(d.message);
            break;
        case TAudioSyncDecision::kCompensate:
            if (t_.FVerbose > 2) LogAudio(d.message);
            converter.Compensate(d.compensation, encRate);
            break;
        case TAudioSyncDecision::kNone:
            break;
    }

    // Samples at or past the recording time are not output.
    int64_t limit = std::numeric_limits<int64_t>::max();
    if (t_.FRecordingTime != std::numeric_limits<int64_t>::max())
        limit = ff::av_rescale(t_.FRecordingTime, encRate, AV_TIME_BASE) -
                (ost.SyncPts + converter.QueuedSamples());
    if (!converter.Convert(block, skip, silence, limit)) return;
    EncodeQueuedAudio(ost);
}

void TTranscodeRun::EncodeQueuedAudio(TOutputStream& ost) {
    TAudioConverter& converter = ost.Audio;
    const int frameSize = ost.Codec->frame_size;
    if (frameSize > 1) {
        while (converter.QueuedSamples() >= frameSize) {
            EncodeAudioFrame(ost, converter.TakeFrame(frameSize, frameSize));
            ost.SyncPts += frameSize;
        }
    } else if (converter.QueuedSamples() > 0) {
        // Encoders that take any number of samples get each block as it comes.
        const int samples = static_cast<int>(converter.QueuedSamples());
        EncodeAudioFrame(ost, converter.TakeFrame(samples, samples));
        ost.SyncPts += samples;
    }
}

void TTranscodeRun::EncodeAudioFrame(TOutputStream& ost, AVFrame* frame) {
    if (!frame) return;
    const int count = frame->nb_samples;
    // Frame times follow the output clock but never step back, so that the muxer always
    // sees increasing time stamps even when the input's clock jitters.
    int64_t pts = ost.SyncPts;
    if (ost.NextAudioPts != AV_NOPTS_VALUE && pts < ost.NextAudioPts) pts = ost.NextAudioPts;
    ost.NextAudioPts = pts + count;
    ++ost.FrameNumber;  // the "aframes" limit counts encoder frames
    if (ost.AmrNb) {
        AVPacket* pkt = ost.Packet.get();
        if (ff::av_new_packet(pkt, TAmrNbEncoder::kMaxPacketSize) < 0) return;
        const int n =
            ost.AmrNb->Encode(reinterpret_cast<const int16_t*>(frame->extended_data[0]), pkt->data);
        if (n <= 0) {
            ff::av_packet_unref(pkt);
            return;
        }
        ff::av_shrink_packet(pkt, n);
        AudioSizeCounter() += n;
        pkt->stream_index = ost.Index;
        // The encoder's look-ahead delays its output: the first packet starts that much
        // before zero, and the muxer's edit list hides it.
        pkt->pts = pkt->dts = pts - TAmrNbEncoder::kDelay;
        pkt->duration = TAmrNbEncoder::kFrameSize;
        pkt->flags |= AV_PKT_FLAG_KEY;
        ff::av_packet_rescale_ts(pkt, AVRational{1, TAmrNbEncoder::kSampleRate},
                                 ost.Stream->time_base);
        WritePacket(ost, pkt);
        return;
    }
    frame->pts = pts;
    EncodeAndWrite(ost, frame, AudioSizeCounter());
}

void TTranscodeRun::FlushAudio(TOutputStream& ost) {
    AVCodecContext* enc = ost.Codec;
    TAudioConverter& converter = ost.Audio;
    const int frameSize = enc->frame_size;
    // What is left continues the samples already sent, whatever the input clock said last.
    if (ost.NextAudioPts != AV_NOPTS_VALUE) ost.SyncPts = ost.NextAudioPts;
    // Samples still inside the resampler belong to the output too.
    converter.Drain();
    EncodeQueuedAudio(ost);
    const int rest = static_cast<int>(converter.QueuedSamples());
    if (frameSize > 1 && rest > 0) {
        // The encoder takes whole frames only unless it says otherwise: the tail is then
        // completed with silence rather than lost.
        const bool shortFrameOk = !ost.AmrNb && enc->codec &&
                                  (enc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME |
                                                               AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
        EncodeAudioFrame(ost, converter.TakeFrame(rest, shortFrameOk ? rest : frameSize));
        ost.SyncPts += rest;
    }
    if (!ost.AmrNb) EncodeAndWrite(ost, nullptr, AudioSizeCounter());
}

}  // namespace vellasto

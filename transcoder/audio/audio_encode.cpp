// Audio output: timeline correction, resampling and channel change, whole encoder frames
// through the FIFO, conversion to the encoder's sample format, encoding.
#include <algorithm>
#include <cstring>
#include <limits>

#include "transcoder/audio/audio_sample_convert.h"
#include "transcoder/audio/audio_sync.h"
#include "transcoder/text_format.h"
#include "transcoder/run/transcode_run.h"

namespace vellasto {

bool TTranscodeRun::EnsureResampler(TOutputStream& ost, int decRate, int decChannels) {
    if (ost.ResampleContext && ost.ResampleInRate == decRate &&
        ost.ResampleInChannels == decChannels)
        return true;
    AVCodecContext* enc = ost.Codec;
    AVChannelLayout inLayout;
    ff::av_channel_layout_default(&inLayout, decChannels);
    SwrContext* swr = nullptr;
    int ret = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, AV_SAMPLE_FMT_S16, enc->sample_rate,
                                      &inLayout, AV_SAMPLE_FMT_S16, decRate, 0, nullptr);
    ff::av_channel_layout_uninit(&inLayout);
    if (ret >= 0) ret = ff::swr_init(swr);
    if (ret < 0) {
        ff::swr_free(&swr);
        return false;
    }
    ost.ResampleContext.reset(swr);
    ost.ResampleInRate = decRate;
    ost.ResampleInChannels = decChannels;
    return true;
}

void TTranscodeRun::EncodeAudio(TOutputStream& ost, TInputStream& ist, const uint8_t* data,
                                int size, int decRate, int decChannels) {
    AVCodecContext* enc = ost.Codec;
    const int encChannels = enc->ch_layout.nb_channels;
    const int encRate = enc->sample_rate;
    if (encChannels != decChannels || encRate != decRate) ost.AudioResample = 1;
    if (ost.AudioResample && !EnsureResampler(ost, decRate, decChannels))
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
    // Samples the resampler has taken but not yet given out are behind the output clock
    // just as those waiting in the FIFO.
    const int64_t resamplerHeld =
        ost.ResampleContext ? ff::swr_get_delay(ost.ResampleContext.get(), encRate) : 0;
    in.fifoBytes = static_cast<int64_t>(ff::av_fifo_can_read(ost.Fifo.get())) +
                   resamplerHeld * 2 * encChannels;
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
            if (ost.ResampleContext)
                ff::swr_set_compensation(ost.ResampleContext.get(), d.compensation, encRate);
            break;
        case TAudioSyncDecision::kNone:
            break;
    }

    if (ost.AudioResample) {
        const int inSamples = size / (2 * decChannels);
        const int capacity = ff::swr_get_out_samples(ost.ResampleContext.get(), inSamples);
        const size_t bytes = static_cast<size_t>(std::max(capacity, 0)) * encChannels * 2;
        if (resampleBuffer_.size() < bytes) resampleBuffer_.resize(bytes);
        uint8_t* out = resampleBuffer_.data();
        const int got =
            ff::swr_convert(ost.ResampleContext.get(), &out, capacity, &data, inSamples);
        if (got < 0) return;
        data = resampleBuffer_.data();
        size = got * encChannels * 2;
    }

    // Samples at or past the recording time are not output.
    if (t_.FRecordingTime != std::numeric_limits<int64_t>::max() && size > 0) {
        const int64_t queued =
            ost.SyncPts +
            static_cast<int64_t>(ff::av_fifo_can_read(ost.Fifo.get())) / (2 * encChannels);
        const int64_t allowed = ff::av_rescale(t_.FRecordingTime, encRate, AV_TIME_BASE) - queued;
        if (allowed <= 0)
            size = 0;
        else if (allowed < size / (2 * encChannels))
            size = static_cast<int>(allowed) * 2 * encChannels;
    }

    const int frameSize = enc->frame_size;
    if (frameSize > 1) {
        if (size > 0) ff::av_fifo_write(ost.Fifo.get(), data, static_cast<size_t>(size));
        const size_t frameBytes = static_cast<size_t>(frameSize) * 2 * encChannels;
        std::vector<uint8_t>& scratch = resampleBuffer_;
        while (ff::av_fifo_can_read(ost.Fifo.get()) >= frameBytes) {
            if (scratch.size() < frameBytes) scratch.resize(frameBytes);
            ff::av_fifo_read(ost.Fifo.get(), scratch.data(), frameBytes);
            EncodeAudioFrame(ost, reinterpret_cast<const int16_t*>(scratch.data()), frameSize);
            ost.SyncPts += frameSize;
        }
    } else if (size > 0) {
        const int samples = size / (2 * encChannels);
        EncodeAudioFrame(ost, reinterpret_cast<const int16_t*>(data), samples);
        ost.SyncPts += samples;
    }
}

void TTranscodeRun::EncodeAudioFrame(TOutputStream& ost, const int16_t* samples, int count) {
    AVCodecContext* enc = ost.Codec;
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
    if (!ost.AudioFrame) ost.AudioFrame.reset(ff::av_frame_alloc());
    AVFrame* frame = ost.AudioFrame.get();
    if (!frame) return;
    if (ost.AudioFrameCapacity < count) {
        ff::av_frame_unref(frame);
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        if (ff::av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0) return;
        frame->nb_samples = std::max(count, enc->frame_size);
        if (ff::av_frame_get_buffer(frame, 0) < 0) {
            ost.AudioFrameCapacity = 0;
            return;
        }
        ost.AudioFrameCapacity = frame->nb_samples;
    } else {
        frame->nb_samples = ost.AudioFrameCapacity;
        if (ff::av_frame_make_writable(frame) < 0) return;
    }
    frame->nb_samples = count;
    ConvertFromS16(samples, enc->ch_layout.nb_channels, count, enc->sample_fmt,
                   frame->extended_data);
    frame->pts = pts;
    EncodeAndWrite(ost, frame, t_.FAudioSize);
}

void TTranscodeRun::FlushAudio(TOutputStream& ost) {
    AVCodecContext* enc = ost.Codec;
    const int encChannels = enc->ch_layout.nb_channels;
    const int frameSize = enc->frame_size;
    // What is left continues the samples already sent, whatever the input clock said last.
    if (ost.NextAudioPts != AV_NOPTS_VALUE) ost.SyncPts = ost.NextAudioPts;
    // Samples still inside the resampler belong to the output too.
    if (ost.ResampleContext) {
        const int capacity = ff::swr_get_out_samples(ost.ResampleContext.get(), 0);
        if (capacity > 0) {
            const size_t bytes = static_cast<size_t>(capacity) * encChannels * 2;
            if (resampleBuffer_.size() < bytes) resampleBuffer_.resize(bytes);
            uint8_t* out = resampleBuffer_.data();
            const int got = ff::swr_convert(ost.ResampleContext.get(), &out, capacity, nullptr, 0);
            if (got > 0) {
                if (frameSize > 1) {
                    ff::av_fifo_write(ost.Fifo.get(), out,
                                      static_cast<size_t>(got) * encChannels * 2);
                } else {
                    EncodeAudioFrame(ost, reinterpret_cast<const int16_t*>(out), got);
                    ost.SyncPts += got;
                }
            }
        }
    }
    if (frameSize > 1 && ost.Fifo) {
        const size_t frameBytes = static_cast<size_t>(frameSize) * 2 * encChannels;
        std::vector<uint8_t>& scratch = resampleBuffer_;
        if (scratch.size() < frameBytes) scratch.resize(frameBytes);
        while (ff::av_fifo_can_read(ost.Fifo.get()) >= frameBytes) {
            ff::av_fifo_read(ost.Fifo.get(), scratch.data(), frameBytes);
            EncodeAudioFrame(ost, reinterpret_cast<const int16_t*>(scratch.data()), frameSize);
            ost.SyncPts += frameSize;
        }
        const size_t rest = ff::av_fifo_can_read(ost.Fifo.get());
        if (rest > 0) {
            ff::av_fifo_read(ost.Fifo.get(), scratch.data(), rest);
            const int samples = static_cast<int>(rest / (2 * encChannels));
            const bool shortFrameOk =
                !ost.AmrNb && enc->codec &&
                (enc->codec->capabilities &
                 (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
            if (shortFrameOk) {
                EncodeAudioFrame(ost, reinterpret_cast<const int16_t*>(scratch.data()), samples);
            } else {
                // The encoder takes whole frames only: the tail is completed with silence
                // rather than lost.
                std::memset(scratch.data() + rest, 0, frameBytes - rest);
                EncodeAudioFrame(ost, reinterpret_cast<const int16_t*>(scratch.data()), frameSize);
            }
            ost.SyncPts += samples;
        }
    }
    if (!ost.AmrNb) EncodeAndWrite(ost, nullptr, t_.FAudioSize);
}

}  // namespace vellasto

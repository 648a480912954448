#include "transcoder/audio/audio_converter.h"

#include <algorithm>
#include <cstring>

#include "transcoder/audio/audio_sample_convert.h"

namespace vellasto {

bool TAudioConverter::Open(const AVCodecContext& encoder, bool resample) {
    encoder_ = &encoder;
    resample_ = resample;
    fifo_.reset(ff::av_fifo_alloc2(1024, 1, AV_FIFO_FLAG_AUTO_GROW));
    return fifo_ != nullptr;
}

int TAudioConverter::EncoderChannels() const {
    return encoder_->ch_layout.nb_channels;
}

bool TAudioConverter::Accept(int rateIn, int channelsIn) {
    if (EncoderChannels() != channelsIn || encoder_->sample_rate != rateIn) resample_ = true;
    if (!resample_) return true;
    if (resampler_ && rateIn_ == rateIn && channelsIn_ == channelsIn) return true;
    AVChannelLayout inLayout;
    ff::av_channel_layout_default(&inLayout, channelsIn);
    SwrContext* swr = nullptr;
    int ret = ff::swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout*>(&encoder_->ch_layout),
                                      AV_SAMPLE_FMT_S16, encoder_->sample_rate, &inLayout,
                                      AV_SAMPLE_FMT_S16, rateIn, 0, nullptr);
    ff::av_channel_layout_uninit(&inLayout);
    if (ret >= 0) ret = ff::swr_init(swr);
    if (ret < 0) {
        ff::swr_free(&swr);
        return false;
    }
    resampler_.reset(swr);
    rateIn_ = rateIn;
    channelsIn_ = channelsIn;
    return true;
}

void TAudioConverter::Compensate(int delta, int distance) {
    if (resampler_) ff::swr_set_compensation(resampler_.get(), delta, distance);
}

bool TAudioConverter::Convert(const uint8_t*& data, int& size) {
    if (!resample_) return true;
    const int channels = EncoderChannels();
    const int inSamples = size / (2 * channelsIn_);
    const int capacity = ff::swr_get_out_samples(resampler_.get(), inSamples);
    const size_t bytes = static_cast<size_t>(std::max(capacity, 0)) * channels * 2;
    if (out_.size() < bytes) out_.resize(bytes);
    uint8_t* out = out_.data();
    const int got = ff::swr_convert(resampler_.get(), &out, capacity, &data, inSamples);
    if (got < 0) return false;
    data = out_.data();
    size = got * channels * 2;
    return true;
}

int64_t TAudioConverter::QueuedBytes() const {
    return static_cast<int64_t>(ff::av_fifo_can_read(fifo_.get()));
}

int64_t TAudioConverter::QueuedSamples() const {
    return QueuedBytes() / (2 * EncoderChannels());
}

void TAudioConverter::Queue(const uint8_t* data, int size) {
    if (size > 0) ff::av_fifo_write(fifo_.get(), data, static_cast<size_t>(size));
}

const int16_t* TAudioConverter::NextFrame(int frameSize) {
    const size_t frameBytes = static_cast<size_t>(frameSize) * 2 * EncoderChannels();
    if (ff::av_fifo_can_read(fifo_.get()) < frameBytes) return nullptr;
    if (out_.size() < frameBytes) out_.resize(frameBytes);
    ff::av_fifo_read(fifo_.get(), out_.data(), frameBytes);
    return reinterpret_cast<const int16_t*>(out_.data());
}

const int16_t* TAudioConverter::DrainResampler(int& samples) {
    samples = 0;
    if (!resampler_) return nullptr;
    const int capacity = ff::swr_get_out_samples(resampler_.get(), 0);
    if (capacity <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(capacity) * EncoderChannels() * 2;
    if (out_.size() < bytes) out_.resize(bytes);
    uint8_t* out = out_.data();
    const int got = ff::swr_convert(resampler_.get(), &out, capacity, nullptr, 0);
    if (got <= 0) return nullptr;
    samples = got;
    return reinterpret_cast<const int16_t*>(out_.data());
}

const int16_t* TAudioConverter::TakeRest(int frameSize, bool pad, int& samples) {
    const size_t rest = ff::av_fifo_can_read(fifo_.get());
    samples = static_cast<int>(rest / (2 * EncoderChannels()));
    if (rest == 0) return nullptr;
    const size_t frameBytes = static_cast<size_t>(frameSize) * 2 * EncoderChannels();
    if (out_.size() < std::max(frameBytes, rest)) out_.resize(std::max(frameBytes, rest));
    ff::av_fifo_read(fifo_.get(), out_.data(), rest);
    if (pad && frameBytes > rest) std::memset(out_.data() + rest, 0, frameBytes - rest);
    return reinterpret_cast<const int16_t*>(out_.data());
}

AVFrame* TAudioConverter::EncoderFrame(const int16_t* samples, int count) {
    if (!frame_) frame_.reset(ff::av_frame_alloc());
    AVFrame* frame = frame_.get();
    if (!frame) return nullptr;
    if (frameCapacity_ < count) {
        ff::av_frame_unref(frame);
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        if (ff::av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0) return nullptr;
        frame->nb_samples = std::max(count, encoder_->frame_size);
        if (ff::av_frame_get_buffer(frame, 0) < 0) {
            frameCapacity_ = 0;
            return nullptr;
        }
        frameCapacity_ = frame->nb_samples;
    } else {
        frame->nb_samples = frameCapacity_;
        if (ff::av_frame_make_writable(frame) < 0) return nullptr;
    }
    frame->nb_samples = count;
    ConvertFromS16(samples, EncoderChannels(), count, encoder_->sample_fmt, frame->extended_data);
    return frame;
}

}  // namespace vellasto

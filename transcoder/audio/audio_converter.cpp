/*
 * Turns decoded audio into frames that the encoder accepts. Open records the encoder's format, and
 * Accept builds or keeps a resampler that fits the incoming frame and must succeed before Convert
 * is called. Convert and Drain both go through ConvertAndQueue, which resamples, applies the
 * volume and appends to one byte queue per plane. TakeFrame then cuts frames from the front of
 * those queues. The queues share one start offset and one sample count, so the planes must always
 * grow and shrink together.
 */
#include "transcoder/audio/audio_converter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "transcoder/audio/audio_volume.h"

namespace vellasto {

namespace {

// FLAC keeps the top 24 bits of 32-bit samples by dropping the low byte; rounding it here
// first makes the stored value the nearest 24-bit one, not the one below.
void RoundToTop24Bits(uint8_t* plane, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        int32_t v;
        std::memcpy(&v, plane + i * 4, 4);
        // Adding half a step and clearing the low byte rounds to the nearest multiple of 256: 383
        // becomes 256 and 384 becomes 512. The sum is made in 64 bits because it could overflow 32
        // near the top.
        const int64_t rounded = (static_cast<int64_t>(v) + 128) & ~int64_t{255};
        // The largest samples would round up to 2^31, which does not fit, so they stop at the
        // highest multiple of 256 that does.
        v = static_cast<int32_t>(
            std::min<int64_t>(rounded, std::numeric_limits<int32_t>::max() & ~255));
        std::memcpy(plane + i * 4, &v, 4);
    }
}

}  // namespace

TAudioConverter::~TAudioConverter() {
    ff::av_channel_layout_uninit(&inLayout_);
}

void TAudioConverter::Open(const AVCodecContext& encoder, int volume) {
    encoder_ = &encoder;
    volume_ = volume;
    const int channels = encoder.ch_layout.nb_channels;
    const int bytes = ff::av_get_bytes_per_sample(encoder.sample_fmt);
    const bool planar = ff::av_sample_fmt_is_planar(encoder.sample_fmt) != 0;
    // Interleaved stereo of 16 bits is one plane with 4 bytes per sample; planar stereo of 32 bits
    // is two planes with 4 bytes each.
    planes_ = planar ? channels : 1;
    planeStride_ = planar ? bytes : bytes * channels;
    roundTo24Bits_ = encoder.codec_id == AV_CODEC_ID_FLAC && bytes == 4;
    queue_.assign(planes_, {});
    out_.assign(planes_, {});
}

bool TAudioConverter::Accept(const AVFrame& frame) {
    if (resampler_ && inFormat_ == frame.format && inRate_ == frame.sample_rate &&
        ff::av_channel_layout_compare(&inLayout_, &frame.ch_layout) == 0)
        return true;
    AVChannelLayout layout{};
    // A decoder that names no channel order gets the usual layout of its channel count.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        ff::av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    } else if (ff::av_channel_layout_copy(&layout, &frame.ch_layout) < 0) {
        return false;
    }
    // The new resampler is completed before the old one is touched, so a failure here leaves the
    // converter as it was.
    SwrContext* swr = nullptr;
    int ret = ff::swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout*>(&encoder_->ch_layout),
                                      encoder_->sample_fmt, encoder_->sample_rate, &layout,
                                      static_cast<AVSampleFormat>(frame.format), frame.sample_rate,
                                      0, nullptr);
    if (ret >= 0) ret = ff::swr_init(swr);
    if (ret < 0) {
        ff::swr_free(&swr);
        ff::av_channel_layout_uninit(&layout);
        return false;
    }
    // A change of input shape mid-stream starts a new resampler; what the old one still
    // held is queued first.
    if (resampler_) Drain();
    resampler_.reset(swr);
    inFormat_ = frame.format;
    inRate_ = frame.sample_rate;
    ff::av_channel_layout_uninit(&inLayout_);
    // Keeps the layout as the frame gave it, not the default chosen in its place; otherwise a
    // frame without a channel order would never match and each one would start a new resampler.
    ff::av_channel_layout_copy(&inLayout_, &frame.ch_layout);
    ff::av_channel_layout_uninit(&layout);
    return true;
}

void TAudioConverter::Compensate(int delta, int distance) {
    // Before the first accepted frame there is no resampler, and the request has no effect.
    if (resampler_) ff::swr_set_compensation(resampler_.get(), delta, distance);
}

bool TAudioConverter::ConvertAndQueue(const uint8_t* const* planes, int samples) {
    // An upper bound that includes samples still buffered inside the resampler, so the conversion
    // below has room for all its output.
    const int capacity = ff::swr_get_out_samples(resampler_.get(), samples);
    if (capacity < 0) return false;
    std::vector<uint8_t*> outPlanes(planes_);
    for (int p = 0; p < planes_; ++p) {
        const size_t bytes = static_cast<size_t>(capacity) * planeStride_;
        if (out_[p].size() < bytes) out_[p].resize(bytes);
        outPlanes[p] = out_[p].data();
    }
    const int got = ff::swr_convert(resampler_.get(), outPlanes.data(), capacity,
                                    const_cast<const uint8_t**>(planes), samples);
    if (got < 0) return false;
    // The limit is shared by the calls made within one Convert. With a limit of 100, silence that
    // yields 40 samples leaves 60 for the frame itself. A negative limit keeps nothing.
    const int keep = static_cast<int>(std::clamp<int64_t>(limit_, 0, got));
    limit_ -= keep;
    // Dropping everything is a normal outcome, not a failure; the resampler has still taken in the
    // input.
    if (keep <= 0) return true;
    // Counts single values, not samples: 1000 samples of interleaved stereo are 2000 values in the
    // one plane, but 1000 in each plane of a planar format.
    const int valuesPerPlane =
        keep * (planeStride_ / ff::av_get_bytes_per_sample(encoder_->sample_fmt));
    for (int p = 0; p < planes_; ++p) {
        // The volume comes before the rounding, as scaling afterwards would fill the low byte
        // again.
        if (volume_ != 256)
            ApplyVolume(outPlanes[p], encoder_->sample_fmt, valuesPerPlane, volume_);
        if (roundTo24Bits_) RoundToTop24Bits(outPlanes[p], valuesPerPlane);
        std::vector<uint8_t>& q = queue_[p];
        q.insert(q.end(), outPlanes[p], outPlanes[p] + static_cast<size_t>(keep) * planeStride_);
    }
    queued_ += keep;
    return true;
}

bool TAudioConverter::Convert(const AVFrame& frame, int skip, int silence, int64_t limit) {
    limit_ = limit;
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    // The silence is made in the input's format and sent through the resampler ahead of the frame,
    // so both form one continuous signal.
    if (silence > 0) {
        const int bytes = ff::av_samples_get_buffer_size(nullptr, channels, silence, format, 1);
        if (bytes < 0) return false;
        if (silence_.size() < static_cast<size_t>(bytes)) silence_.resize(bytes);
        std::vector<uint8_t*> silencePlanes(std::max(channels, 1));
        ff::av_samples_fill_arrays(silencePlanes.data(), nullptr, silence_.data(), channels,
                                   silence, format, 1);
        ff::av_samples_set_silence(silencePlanes.data(), 0, silence, channels, format);
        if (!ConvertAndQueue(silencePlanes.data(), silence)) return false;
    }
    // A skip that covers the whole frame leaves nothing to convert, which counts as success.
    const int samples = frame.nb_samples - skip;
    if (samples <= 0) return true;
    const bool planar = ff::av_sample_fmt_is_planar(format) != 0;
    const int bytes = ff::av_get_bytes_per_sample(format);
    const int inPlanes = planar ? channels : 1;
    std::vector<const uint8_t*> in(inPlanes);
    // Skipping 10 samples of 16-bit stereo moves 10 x 2 x 2 = 40 bytes in the single interleaved
    // plane, but 20 bytes in each plane of a planar format.
    const size_t offset = static_cast<size_t>(skip) * bytes * (planar ? 1 : channels);
    for (int p = 0; p < inPlanes; ++p) in[p] = frame.extended_data[p] + offset;
    return ConvertAndQueue(const_cast<const uint8_t* const*>(in.data()), samples);
}

void TAudioConverter::Drain() {
    if (!resampler_) return;
    // The last Convert may have used up its limit, which would throw the tail away.
    limit_ = std::numeric_limits<int64_t>::max();
    ConvertAndQueue(nullptr, 0);
}

AVFrame* TAudioConverter::TakeFrame(int count, int padTo) {
    if (!frame_) frame_.reset(ff::av_frame_alloc());
    AVFrame* frame = frame_.get();
    if (!frame) return nullptr;
    const int size = std::max(count, padTo);
    // A new buffer is made only when the present one is too small, and then at least as large as
    // an encoder frame, so later calls can use it again.
    if (frameCapacity_ < size) {
        ff::av_frame_unref(frame);
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        if (ff::av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0) return nullptr;
        frame->nb_samples = std::max(size, encoder_->frame_size);
        if (ff::av_frame_get_buffer(frame, 0) < 0) {
            // The old buffers are already gone, so a zero capacity makes the next call allocate
            // again.
            frameCapacity_ = 0;
            return nullptr;
        }
        frameCapacity_ = frame->nb_samples;
    } else {
        // The previous call may have left a smaller count here. The full capacity is restored
        // first because a copy made for writing is sized by this field. That copy is needed when
        // the encoder still holds a reference to the buffer.
        frame->nb_samples = frameCapacity_;
        if (ff::av_frame_make_writable(frame) < 0) return nullptr;
    }
    // Asking for more than is queued is allowed, and silence makes up the rest: with count 1024
    // and 700 queued, 700 samples are copied and 324 are silent.
    count = static_cast<int>(std::min<int64_t>(count, queued_));
    const size_t bytes = static_cast<size_t>(count) * planeStride_;
    for (int p = 0; p < planes_; ++p)
        std::memcpy(frame->extended_data[p], queue_[p].data() + queueStart_, bytes);
    queueStart_ += bytes;
    queued_ -= count;
    if (size > count)
        ff::av_samples_set_silence(frame->extended_data, count, size - count,
                                   encoder_->ch_layout.nb_channels, encoder_->sample_fmt);
    // Taken bytes are dropped once they outweigh what is left, so the queue stays small.
    if (queueStart_ > 0 && queueStart_ >= queue_[0].size() - queueStart_) {
        // Moving the rest forward costs no more than the bytes already taken, so the work stays in
        // proportion to the audio handled. Every plane is cut at the same offset.
        for (auto& q : queue_) q.erase(q.begin(), q.begin() + static_cast<ptrdiff_t>(queueStart_));
        queueStart_ = 0;
    }
    frame->nb_samples = size;
    return frame;
}

int64_t TAudioConverter::HeldSamples() const {
    return resampler_ && encoder_ ? ff::swr_get_delay(resampler_.get(), encoder_->sample_rate) : 0;
}

}  // namespace vellasto

// The audio conversion step of one output stream: decoded frames, in whatever sample
// format, rate and channel layout the decoder gives, become the encoder's in one
// libswresample pass (which also stretches the timeline when asked to), the volume is
// applied, and the samples wait in a queue until they fill whole encoder frames.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/codec_libraries.h"
#include "transcoder/library_owners.h"

namespace vellasto {

class TAudioConverter {
public:
    TAudioConverter() = default;
    ~TAudioConverter();
    TAudioConverter(const TAudioConverter&) = delete;
    TAudioConverter& operator=(const TAudioConverter&) = delete;

    // The encoder's rate, channel layout and sample format are read from encoder, which
    // must outlive the converter. volume: 256 leaves the level unchanged.
    void Open(const AVCodecContext& encoder, int volume);

    // Prepares for frames shaped like frame (sample format, rate, layout); false when the
    // resampler cannot be made.
    bool Accept(const AVFrame& frame);
    // Stretches the output by delta samples over distance samples.
    void Compensate(int delta, int distance);
    // Converts frame's samples from the skip-th on, preceded by `silence` samples of
    // silence, and queues at most limit of the converted samples (the rest is dropped).
    // False when the resampler failed.
    bool Convert(const AVFrame& frame, int skip, int silence, int64_t limit);
    // Queues what the resampler still holds at the end of the input.
    void Drain();

    int64_t QueuedSamples() const { return queued_; }
    // Samples the resampler has taken in but not yet given out, at the encoder's rate.
    int64_t HeldSamples() const;
    // An encoder input frame holding the next count queued samples, completed with
    // silence up to padTo samples; nullptr when out of memory.
    AVFrame* TakeFrame(int count, int padTo);

private:
    // Converts `samples` input samples at planes (nullptr: the resampler's tail) and
    // queues at most limit_ of the result.
    bool ConvertAndQueue(const uint8_t* const* planes, int samples);

    const AVCodecContext* encoder_ = nullptr;
    int volume_ = 256;
    int planes_ = 1;              // planes of the encoder's format
    int planeStride_ = 0;         // bytes of one sample in one plane
    bool roundTo24Bits_ = false;  // 32-bit samples for an encoder that keeps 24 of them
    SwrPtr resampler_;
    int inFormat_ = AV_SAMPLE_FMT_NONE, inRate_ = 0;
    AVChannelLayout inLayout_{};
    std::vector<std::vector<uint8_t>> queue_;  // per plane, encoder's format
    size_t queueStart_ = 0;                    // bytes already taken from each plane
    int64_t queued_ = 0;
    std::vector<std::vector<uint8_t>> out_;  // resampler output, per plane
    std::vector<uint8_t> silence_;
    int64_t limit_ = 0;
    FramePtr frame_;  // reusable encoder input frame
    int frameCapacity_ = 0;
};

}  // namespace vellasto

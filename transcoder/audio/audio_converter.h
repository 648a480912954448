// The audio conversion step of one output stream: blocks of decoded audio become the
// encoder's rate and channels (through the stream's resampler, which also stretches the
// timeline when asked to) and are collected into whole encoder frames in the encoder's
// sample format.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/codec_libraries.h"
#include "transcoder/library_owners.h"

namespace vellasto {

class TAudioConverter {
public:
    // The encoder's rate, channel layout, sample format and frame size are read from
    // encoder, which must outlive the converter. resample: convert even at equal rates and
    // channels (for timeline stretching). False when out of memory.
    bool Open(const AVCodecContext& encoder, bool resample);

    // Prepares for blocks of rateIn Hz and channelsIn channels; false when the resampler
    // cannot be made.
    bool Accept(int rateIn, int channelsIn);
    bool Resampling() const { return resample_; }
    // Stretches the output by delta samples over distance samples (no-op without resampler).
    void Compensate(int delta, int distance);
    // Converts one interleaved S16 block in place of data/size to the encoder's rate and
    // channels (unchanged when no resampling is needed); false when the resampler failed.
    bool Convert(const uint8_t*& data, int& size);

    int EncoderChannels() const;
    // Sample frames waiting for a whole encoder frame, and their size in S16 bytes.
    int64_t QueuedSamples() const;
    int64_t QueuedBytes() const;
    void Queue(const uint8_t* data, int size);
    // The next whole frame of frameSize samples from the queue, or nullptr.
    const int16_t* NextFrame(int frameSize);
    // What the resampler still holds at the end of the input (nullptr when nothing).
    const int16_t* DrainResampler(int& samples);
    // The last partial frame; padded with silence to frameSize samples when pad is set.
    const int16_t* TakeRest(int frameSize, bool pad, int& samples);

    // An encoder input frame holding count samples in the encoder's sample format; nullptr
    // when out of memory.
    AVFrame* EncoderFrame(const int16_t* samples, int count);

private:
    const AVCodecContext* encoder_ = nullptr;
    bool resample_ = false;
    SwrPtr resampler_;
    int rateIn_ = 0, channelsIn_ = 0;
    FifoPtr fifo_;              // interleaved S16 bytes waiting for a full encoder frame
    std::vector<uint8_t> out_;  // resampler output / one frame from the queue
    FramePtr frame_;            // reusable encoder input frame
    int frameCapacity_ = 0;
};

}  // namespace vellasto

// Decoded sound for the audio tests: a block of 16-bit samples of a 440 Hz tone.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "codecs/library_owners.h"

namespace vellasto::test {

// A block of `samples` interleaved 16-bit samples of a 440 Hz tone; first: the number of
// the block's first sample in the tone.
inline FramePtr ToneBlock(int samples, int rate, int channels, int64_t first = 0) {
    FramePtr frame(ff::av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    ff::av_channel_layout_default(&frame->ch_layout, channels);
    EXPECT_EQ(ff::av_frame_get_buffer(frame.get(), 0), 0);
    auto* data = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c)
            data[i * channels + c] = static_cast<int16_t>(
                8000 * std::sin(static_cast<double>(first + i) * 2 * M_PI * 440 / rate));
    return frame;
}

}  // namespace vellasto::test

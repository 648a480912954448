// Small RAII owners of the library objects every layer holds; each deleter goes through the
// ff:: tables.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/codec_libraries.h"

namespace vellasto {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const;  // frees (and so closes) under CodecLock
};
struct InputContextDeleter {
    void operator()(AVFormatContext* context) const;  // avformat_close_input
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const;
};
struct AvFreeDeleter {
    void operator()(void* memory) const;
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { ff::av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { ff::av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { ff::swr_free(&s); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using AvBufferPtr = std::unique_ptr<uint8_t, AvFreeDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

}  // namespace vellasto

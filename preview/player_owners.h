// RAII owners of the library objects the player holds; every call goes through ff::.
#pragma once

#include <memory>
#include <mutex>

#include "codecs/codec_libraries.h"
#include "codecs/codec_lock.h"

namespace vellasto::preview_detail {

struct InputDeleter {
    void operator()(AVFormatContext* c) const { ff::avformat_close_input(&c); }
};
struct CodecDeleter {
    // Codec close is serialised with every other codec open/close in the process.
    void operator()(AVCodecContext* c) const {
        std::lock_guard<std::mutex> lock(CodecLock());
        ff::avcodec_free_context(&c);
    }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { ff::av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { ff::av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { ff::sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { ff::swr_free(&s); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

}  // namespace vellasto::preview_detail

// Small RAII owners of library objects; every deleter goes through the ff:: tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "codecs/codec_libraries.h"
#include "transcoder/setup/output_file_io.h"

namespace vellasto {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const;  // frees (and so closes) under CodecLock
};
struct InputContextDeleter {
    void operator()(AVFormatContext* context) const;  // avformat_close_input
};
struct OutputContextDeleter {
    // The file under the context, unless the format needs none. Freeing the context closes
    // it and deletes it when it is still empty.
    mutable std::unique_ptr<OutputFileIO> io;
    void operator()(AVFormatContext* context) const;
};
struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const;  // avformat_free_context (no I/O)
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

struct SwsContextDeleter {
    void operator()(SwsContext* context) const;
};
struct AvFreeDeleter {
    void operator()(void* memory) const;
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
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
struct FifoDeleter {
    void operator()(AVFifo* f) const { ff::av_fifo_freep2(&f); }
};
struct BsfDeleter {
    void operator()(AVBSFContext* b) const { ff::av_bsf_free(&b); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FifoPtr = std::unique_ptr<AVFifo, FifoDeleter>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfDeleter>;

using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using AvBufferPtr = std::unique_ptr<uint8_t, AvFreeDeleter>;
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace vellasto

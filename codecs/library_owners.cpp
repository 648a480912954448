// Deleters of the RAII owners shared by every layer.

#include "codecs/library_owners.h"

#include <mutex>

#include "codecs/codec_lock.h"

namespace vellasto {

void CodecContextDeleter::operator()(AVCodecContext* context) const {
    if (!context) return;
    // Freeing an open context closes its codec, which must not overlap another task's
    // codec open or close.
    std::lock_guard<std::mutex> lock(CodecLock());
    ff::avcodec_free_context(&context);
}

void InputContextDeleter::operator()(AVFormatContext* context) const {
    if (context) ff::avformat_close_input(&context);
}

void SwsContextDeleter::operator()(SwsContext* context) const {
    if (context) ff::sws_freeContext(context);
}

void AvFreeDeleter::operator()(void* memory) const {
    if (memory) ff::av_free(memory);
}

}  // namespace vellasto

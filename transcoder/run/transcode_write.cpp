// The one path by which packets reach an output file.
#include <cstring>
#include <utility>

#include "codecs/error_text.h"
#include "transcoder/run/transcode_run.h"

namespace vellasto {

namespace {

// MPEG-1/2 pictures into a program stream (MPEG, Video CD, Super Video CD, DVD): the
// muxer stamps each of its packs with the first of our packets that starts in it, while
// readers give that stamp to the first picture start code in it.
bool WaitsForNextPicture(const TOutputStream& ost) {
    const AVCodecID id = ost.Stream->codecpar->codec_id;
    const char* mime = ost.File->oformat->mime_type;
    return ost.EncodingNeeded && (id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO) &&
           mime && std::strcmp(mime, "video/mpeg") == 0;
}

// Bytes before the picture start code: the sequence and group headers an I-picture's
// packet begins with.
int HeaderBytes(const AVPacket* pkt) {
    for (int i = 0; i + 3 < pkt->size; ++i)
        if (pkt->data[i] == 0 && pkt->data[i + 1] == 0 && pkt->data[i + 2] == 1 &&
            pkt->data[i + 3] == 0)
            return i;
    return 0;
}

}  // namespace

AVPacket* TTranscodeRun::SwapWaitingPicture(TOutputStream& ost, AVPacket* pkt) {
    // An I-picture's headers split from its picture by a pack boundary left the picture
    // with the next one's time (one frame late, and a repeated decoding time after it).
    // The headers go to the end of the packet before instead: every packet then starts
    // with its picture, the stream's bytes unchanged.
    if (!ost.WaitingPacket) {
        ost.WaitingPacket.reset(ff::av_packet_alloc());
        if (!ost.WaitingPacket) throw FFMpegException("Out of memory");
    }
    AVPacket* waiting = ost.WaitingPacket.get();
    const bool first = !waiting->data;
    const int headers = HeaderBytes(pkt);
    if (!first && headers > 0) {
        const int end = waiting->size;
        if (ff::av_grow_packet(waiting, headers) < 0) throw FFMpegException("Out of memory");
        std::memcpy(waiting->data + end, pkt->data, static_cast<size_t>(headers));
        pkt->data += headers;
        pkt->size -= headers;
    }
    std::swap(*waiting, *pkt);
    return first ? nullptr : pkt;
}

void TTranscodeRun::WriteWaitingPictures() {
    for (auto& ost : outputStreams_) {
        if (!ost->WaitingPacket || !ost->WaitingPacket->data) continue;
        // An empty packet takes the last picture's place.
        const PacketPtr empty(ff::av_packet_alloc());
        if (!empty) throw FFMpegException("Out of memory");
        WritePacketNow(*ost, empty.get());
    }
}

void TTranscodeRun::WritePacket(TOutputStream& ost, AVPacket* pkt) {
    if (!KeepForLater(ost, pkt)) WritePacketNow(ost, pkt);
}

void TTranscodeRun::WritePacketNow(TOutputStream& ost, AVPacket* pkt) {
    if (WaitsForNextPicture(ost) && !(pkt = SwapWaitingPicture(ost, pkt))) return;
    int64_t end = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (end != AV_NOPTS_VALUE) {
        if (pkt->duration > 0) end += pkt->duration;
        if (ost.LastPts == AV_NOPTS_VALUE || end > ost.LastPts) ost.LastPts = end;
    }
    const AVMediaType type = ost.Stream->codecpar->codec_type;
    const int ret = ff::av_interleaved_write_frame(ost.File, pkt);
    if (ret < 0) {
        ff::av_packet_unref(pkt);
        throw FFMpegException(WriteFailureText(ost.FileIndex, "av_interleaved_write_frame()", ret));
    }
    if (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) ++mediaPacketsWritten_;
}

std::string TTranscodeRun::WriteFailureText(int fileIndex, const char* operation, int code) const {
    // The system's reason when the file refused the bytes; else the library's word for it.
    const OutputFileIO* io = t_.OutputIO(fileIndex);
    if (io && io->SystemError() != 0) return io->FailureText();
    return OpenErrorText(operation, code);
}

}  // namespace vellasto

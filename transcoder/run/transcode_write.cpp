// The one path by which packets reach an output file, and the encoder drain that feeds it.
#include <cstring>
#include <utility>

#include "codecs/encoder_library_state.h"
#include "codecs/error_text.h"
#include "transcoder/run/pass_log.h"
#include "transcoder/run/transcode_run.h"

namespace vellasto {

namespace {

// Quality, picture type and per-plane errors the encoder attaches to a packet.
void ReadQualityStats(TOutputStream& ost, const AVPacket* pkt) {
    size_t size = 0;
    const uint8_t* data = ff::av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    if (!data || size < 5) return;
    int32_t quality;
    std::memcpy(&quality, data, 4);
    ost.CodedQuality = quality;
    ost.CodedPictType = data[4];
    const int errors = size >= 6 ? data[5] : 0;
    for (int i = 0; i < errors && i < 4 && 8 + 8 * static_cast<size_t>(i + 1) <= size; ++i) {
        uint64_t e;
        std::memcpy(&e, data + 8 + 8 * i, 8);
        ost.CodedError[i] = e;
        ost.TotalError[i] += e;
    }
}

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

int TTranscodeRun::EncodeAndWrite(TOutputStream& ost, AVFrame* frame, int64_t& sizeCounter) {
    AVCodecContext* enc = ost.Codec;
    const bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
    EncoderUseGuard libraryState(ost.SharedLibraryState);
    int ret = ff::avcodec_send_frame(enc, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        if (video) throw FFMpegException("Video encoding failed");
        return 0;  // an audio block the encoder refuses is skipped
    }
    int lastSize = 0;
    AVPacket* pkt = ost.Packet.get();
    for (;;) {
        ret = ff::avcodec_receive_packet(enc, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            if (video) throw FFMpegException("Video encoding failed");
            break;
        }
        sizeCounter += pkt->size;
        lastSize = pkt->size;
        ReadQualityStats(ost, pkt);
        if (video && ost.LogFile && enc->stats_out)
            AppendPassLog(ost.LogFile.get(), enc->stats_out);
        pkt->stream_index = ost.Index;
        ff::av_packet_rescale_ts(pkt, enc->time_base, ost.Stream->time_base);
        WritePacket(ost, pkt);
    }
    return lastSize;
}

}  // namespace vellasto

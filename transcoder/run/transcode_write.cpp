// The one path by which packets reach an output file, and the encoder drain that feeds it.
#include "codecs/encoder_library_state.h"
#include "codecs/error_text.h"
#include "transcoder/run/pass_log.h"
#include "transcoder/run/transcode_run.h"

namespace vellasto {

void TTranscodeRun::WritePacket(TOutputStream& ost, AVPacket* pkt) {
    if (!KeepForLater(ost, pkt)) WritePacketNow(ost, pkt);
}

void TTranscodeRun::WritePacketNow(TOutputStream& ost, AVPacket* pkt) {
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
        ReadQualityStats(ost.Figures, pkt);
        if (video && ost.LogFile && enc->stats_out)
            AppendPassLog(ost.LogFile.get(), enc->stats_out);
        pkt->stream_index = ost.Index;
        ff::av_packet_rescale_ts(pkt, enc->time_base, ost.Stream->time_base);
        WritePacket(ost, pkt);
    }
    return lastSize;
}

}  // namespace vellasto

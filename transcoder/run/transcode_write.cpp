// The one path by which packets reach an output file.
#include "codecs/error_text.h"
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

}  // namespace vellasto

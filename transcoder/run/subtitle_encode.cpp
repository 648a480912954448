// Subtitle output: one packet per decoded subtitle, two for DVB (show, then clear).
#include <algorithm>

#include "transcoder/run/transcode_run.h"

namespace vellasto {

void TTranscodeRun::EncodeSubtitle(TOutputStream& ost, TInputStream& ist, const AVSubtitle* sub,
                                   int64_t pts) {
    if (pts == AV_NOPTS_VALUE) {
        t_.Log(0, "Subtitle packets must have a pts");
        return;
    }
    constexpr int kSubtitleBufferSize = 65536;
    if (subtitleBuffer_.size() < static_cast<size_t>(kSubtitleBufferSize))
        subtitleBuffer_.resize(kSubtitleBufferSize);
    AVCodecContext* enc = ost.Codec;
    const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    const int packets = dvb ? 2 : 1;
    AVSubtitle copy = *sub;
    copy.pts = ff::av_rescale_q(pts, ist.Stream->time_base, AVRational{1, AV_TIME_BASE});
    for (int i = 0; i < packets; ++i) {
        // The second DVB packet clears the screen: it carries no rectangles.
        if (dvb && i == 1) copy.num_rects = 0;
        const int size =
            ff::avcodec_encode_subtitle(enc, subtitleBuffer_.data(), kSubtitleBufferSize, &copy);
        if (size < 0) return;  // a refused subtitle is not written
        AVPacket* pkt = ost.Packet.get();
        if (ff::av_new_packet(pkt, size) < 0) return;
        std::copy(subtitleBuffer_.begin(), subtitleBuffer_.begin() + size, pkt->data);
        pkt->stream_index = ost.Index;
        pkt->pts = ff::av_rescale_q(pts, ist.Stream->time_base, ost.Stream->time_base);
        if (dvb) {
            // Display times are milliseconds: 90 ticks each at the usual 90 kHz.
            const int64_t ms = i == 0 ? sub->start_display_time : sub->end_display_time;
            pkt->pts += ff::av_rescale_q(ms, AVRational{1, 1000}, ost.Stream->time_base);
        } else if (sub->end_display_time > sub->start_display_time) {
            // The display time travels with the packet so that it is not lost.
            pkt->duration = ff::av_rescale_q(sub->end_display_time - sub->start_display_time,
                                             AVRational{1, 1000}, ost.Stream->time_base);
        }
        pkt->dts = pkt->pts;
        writer_->Write(ost, pkt);
    }
    ++ost.Figures.FrameNumber;
}

}  // namespace vellasto

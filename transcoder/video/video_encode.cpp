// Video output: the timeline that drops and duplicates pictures, the stream's converter
// (crop, scale and pad into the encoder's size and format), and encoding.
#include <algorithm>
#include <cmath>
#include <limits>

#include "transcoder/run/transcode_run.h"
#include "transcoder/text_format.h"

namespace vellasto {

void TTranscodeRun::EncodeVideo(TOutputStream& ost, TInputStream& ist, AVFrame* picture,
                                int& frameSize) {
    frameSize = 0;
    AVCodecContext* enc = ost.Codec;
    const double tb = av_q2d(enc->time_base);
    const double ipts = static_cast<double>(ost.SyncInput->Pts - t_.FStartTime) / 1000000.0;
    int64_t n = 1;
    if (t_.FVideoSyncMethod > 0 || (t_.FVideoSyncMethod < 0 && tb > 0.001)) {
        const double vdelta = ipts / tb - static_cast<double>(ost.SyncPts);
        if (vdelta < -1.1)
            n = 0;
        else if (t_.FVideoSyncMethod == 2)
            ost.SyncPts = static_cast<int64_t>(std::nearbyint(ipts / tb));
        else if (vdelta > 1.1)
            n = static_cast<int64_t>(std::nearbyint(vdelta));
        if (n == 0) {
            ++t_.FFramesDrop;
            if (t_.FVerbose > 2) t_.Log(1, "*** drop!");
        } else if (n > 1) {
            t_.FFramesDup += static_cast<int>(n - 1);
            if (t_.FVerbose > 2) t_.Log(1, FormatText("*** %d dup!", static_cast<int>(n - 1)));
        }
    } else {
        ost.SyncPts = static_cast<int64_t>(std::nearbyint(ipts / tb));
    }
    n = std::min<int64_t>(n, static_cast<int64_t>(t_.FMaxFrames[0]) - ost.FrameNumber);
    // Pictures at or past the recording time are not output, so that a limit holds to the
    // frame whatever the input's interleaving.
    if (t_.FRecordingTime != std::numeric_limits<int64_t>::max() && tb > 0) {
        const double limitFrames =
            std::ceil(static_cast<double>(t_.FRecordingTime) / 1e6 / tb - 1e-9);
        n = std::min<int64_t>(n, static_cast<int64_t>(limitFrames) - ost.SyncPts);
    }
    if (n <= 0) return;

    TPictureView finalPicture;
    switch (ost.Video.Convert(*picture, finalPicture)) {
        case TVideoConverter::crOk:
            break;
        case TVideoConverter::crSkipped:
            return;
        case TVideoConverter::crCropFailed:
            if (t_.FLogProc) t_.Log(0, "error cropping picture");
            return;
        case TVideoConverter::crPadFailed:
            if (t_.FLogProc) t_.Log(0, "error padding picture");
            return;
    }
    const bool useTemp = ost.Video.UsesOwnPicture();

    const AVCodecContext* videoOpts = t_.FCodecOpts[AVMEDIA_TYPE_VIDEO].get();
    const bool interlacedCoding =
        videoOpts &&
        (videoOpts->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME));
    AVFrame* frame = ost.EncodeFrame.get();
    for (int64_t i = 0; i < n; ++i) {
        if (i > 0) t_.WaitWhilePaused();
        if (t_.FStopRequested) return;
        ff::av_frame_unref(frame);
        if (useTemp) {
            if (ff::av_frame_ref(frame, ost.Video.OwnPicture()) < 0) return;
        } else if (!pictureInHookBuffer_) {
            // The decoder's own buffers, seen through the crop view: no copy.
            if (ff::av_frame_ref(frame, picture) < 0) return;
            for (int p = 0; p < 4; ++p) {
                frame->data[p] = finalPicture.data[p];
                frame->linesize[p] = finalPicture.linesize[p];
            }
        } else {
            // Planes in the hook buffer, which the next picture overwrites: the encoder
            // takes its own copy of a frame without buffer references.
            for (int p = 0; p < 4; ++p) {
                frame->data[p] = finalPicture.data[p];
                frame->linesize[p] = finalPicture.linesize[p];
            }
        }
        frame->format = enc->pix_fmt;
        frame->width = enc->width;
        frame->height = enc->height;
        frame->sample_aspect_ratio = enc->sample_aspect_ratio;
        frame->interlaced_frame = picture->interlaced_frame;
        if (interlacedCoding)
            frame->top_field_first =
                t_.FTopFieldFirst == -1 ? picture->top_field_first : t_.FTopFieldFirst;
        frame->quality =
            static_cast<int>(std::nearbyint(t_.FSameQuality ? ist.Quality : ost.StreamQuality));
        frame->pict_type = t_.FMeThreshold ? picture->pict_type : AV_PICTURE_TYPE_NONE;
        frame->pts = ost.SyncPts;
        const int written = EncodeAndWrite(ost, frame, t_.FVideoSize);
        if (written > 0) frameSize = written;
        ff::av_frame_unref(frame);
        ++ost.SyncPts;
        ++ost.FrameNumber;
    }
}

}  // namespace vellasto

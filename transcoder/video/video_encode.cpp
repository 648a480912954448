// Video output: the timeline that drops and duplicates pictures, the stream's converter
// (crop, scale and pad into the encoder's size and format), and encoding.
#include <algorithm>
#include <cmath>
#include <limits>

#include "transcoder/run/transcode_run.h"
#include "transcoder/text_format.h"
#include "transcoder/video/video_sync.h"

namespace vellasto {

namespace {

// No two pictures of a file are further apart than the file is long; when its length is not
// known, than an hour. A later step is a broken timestamp, not a gap to fill.
constexpr double kMaxPictureStepSeconds = 3600.0;
constexpr double kPictureStepSlackSeconds = 10.0;

}  // namespace

int64_t TTranscodeRun::VideoFramesAllowed(const TOutputStream& ost, int64_t wanted) const {
    int64_t n =
        std::min<int64_t>(wanted, static_cast<int64_t>(t_.FMaxFrames[0]) - ost.Figures.FrameNumber);
    // Pictures at or past the recording time are not output, so that a limit holds to the
    // frame whatever the input's interleaving.
    const double tb = av_q2d(ost.Codec->time_base);
    if (t_.FRecordingTime != std::numeric_limits<int64_t>::max() && tb > 0) {
        const double limitFrames =
            std::ceil(static_cast<double>(t_.FRecordingTime) / 1e6 / tb - 1e-9);
        n = std::min<int64_t>(n, static_cast<int64_t>(limitFrames) - ost.Figures.SyncPts);
    }
    return n;
}

double TTranscodeRun::MaxPictureStepSeconds(const TInputStream& ist) const {
    const AVFormatContext* ic = t_.FInputFiles[ist.FileIndex].get();
    if (ic && ic->duration > 0 && ic->duration != AV_NOPTS_VALUE)
        return std::min(static_cast<double>(ic->duration) / 1e6, kMaxPictureStepSeconds) +
               kPictureStepSlackSeconds;
    return kMaxPictureStepSeconds;
}

bool TTranscodeRun::WriteHeldPicture(TOutputStream& ost, int64_t count, int& frameSize) {
    AVFrame* frame = ost.EncodeFrame.get();
    for (int64_t i = 0; i < count; ++i) {
        if (i > 0) t_.WaitWhilePaused();
        if (t_.FStopRequested) return false;
        ff::av_frame_unref(frame);
        if (ff::av_frame_ref(frame, ost.HeldPicture.get()) < 0) return false;
        frame->pts = ost.Figures.SyncPts;
        const int written = EncodeAndWrite(ost, frame, t_.FVideoSize);
        if (written > 0) frameSize = written;
        ff::av_frame_unref(frame);
        ++ost.Figures.SyncPts;
        ++ost.Figures.FrameNumber;
    }
    return true;
}

void TTranscodeRun::HoldLastPicture(TOutputStream& ost) {
    if (!ost.HeldPicture || ost.HeldPicture->format < 0) return;
    const int64_t end = static_cast<int64_t>(std::nearbyint(ost.HeldUntil));
    const int64_t n = VideoFramesAllowed(ost, end - ost.Figures.SyncPts);
    if (n > 0) {
        t_.FFramesDup += static_cast<int>(n);
        if (t_.FVerbose > 2) t_.Log(1, FormatText("*** %d dup!", static_cast<int>(n)));
        int frameSize = 0;
        WriteHeldPicture(ost, n, frameSize);
    }
    ost.HeldPicture.reset();
}

TVideoSyncDecision TTranscodeRun::DecideVideoFrames(TOutputStream& ost, TInputStream& ist) {
    const double tb = av_q2d(ost.Codec->time_base);
    TVideoSyncInput in;
    in.syncMethod = t_.FVideoSyncMethod;
    in.timeBase = tb;
    in.inputSeconds =
        static_cast<double>(ost.SyncInput->Pts - t_.FStartTime) / 1000000.0 + ost.TimeShift;
    in.syncPts = ost.Figures.SyncPts;
    in.havePrevious = ost.HeldPicture && ost.HeldPicture->format >= 0;
    in.maxJumpSeconds = MaxPictureStepSeconds(ist);
    const TVideoSyncDecision d = DecideVideoSync(in);
    ost.Figures.SyncPts = d.syncPts;
    if (d.resync) {
        ost.TimeShift += d.resyncSeconds;
        if (t_.FVerbose > 2)
            t_.Log(1, FormatText("*** video timestamp jump of %.3f s ignored, resynchronised",
                                 -d.resyncSeconds));
    }
    if (d.Frames() == 0) {
        ++t_.FFramesDrop;
        if (t_.FVerbose > 2) t_.Log(1, "*** drop!");
    } else if (d.Frames() > 1) {
        t_.FFramesDup += static_cast<int>(d.Frames() - 1);
        if (t_.FVerbose > 2) t_.Log(1, FormatText("*** %d dup!", static_cast<int>(d.Frames() - 1)));
    }
    if (d.holdsToEnd && tb > 0) {
        // Where this picture's time ends; the last picture is held up to there.
        const int64_t duration = std::clamp<int64_t>(ist.NextPts - ist.Pts, 0,
                                                     static_cast<int64_t>(in.maxJumpSeconds * 1e6));
        const double end = (in.inputSeconds + d.resyncSeconds + duration / 1e6) / tb;
        ost.HeldUntil = std::max(ost.HeldUntil, end);
    }
    return d;
}

bool TTranscodeRun::ConvertPicture(TOutputStream& ost, const AVFrame& picture,
                                   TPictureView& converted) {
    switch (ost.Video.Convert(picture, converted)) {
        case TVideoConverter::crOk:
            return true;
        case TVideoConverter::crSkipped:
            return false;
        case TVideoConverter::crCropFailed:
            if (t_.FLogProc) t_.Log(0, "error cropping picture");
            return false;
        case TVideoConverter::crPadFailed:
            if (t_.FLogProc) t_.Log(0, "error padding picture");
            return false;
    }
    return false;
}

bool TTranscodeRun::FillEncodeFrame(TOutputStream& ost, const TInputStream& ist, AVFrame* picture,
                                    const TPictureView& converted, AVFrame* frame) {
    const AVCodecContext* enc = ost.Codec;
    if (ost.Video.UsesOwnPicture()) {
        if (ff::av_frame_ref(frame, ost.Video.OwnPicture()) < 0) return false;
    } else if (!pictureInHookBuffer_) {
        // The decoder's own buffers, seen through the crop view: no copy.
        if (ff::av_frame_ref(frame, picture) < 0) return false;
        for (int p = 0; p < 4; ++p) {
            frame->data[p] = converted.data[p];
            frame->linesize[p] = converted.linesize[p];
        }
    } else {
        // Planes in the hook buffer, which the next picture overwrites: the encoder
        // takes its own copy of a frame without buffer references.
        for (int p = 0; p < 4; ++p) {
            frame->data[p] = converted.data[p];
            frame->linesize[p] = converted.linesize[p];
        }
    }
    const AVCodecContext* videoOpts = t_.FCodecOpts[AVMEDIA_TYPE_VIDEO].get();
    const bool interlacedCoding =
        videoOpts &&
        (videoOpts->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME));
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
    frame->pts = ost.Figures.SyncPts;
    return true;
}

void TTranscodeRun::KeepAsHeld(TOutputStream& ost, const AVFrame* frame) {
    // Kept for the frames up to the next picture. A reference to the decoder's or the
    // scaler's buffer; a copy only when the planes are in the hook buffer.
    if (!ost.HeldPicture) ost.HeldPicture.reset(ff::av_frame_alloc());
    if (ost.HeldPicture && ff::av_frame_ref(ost.HeldPicture.get(), frame) < 0)
        ff::av_frame_unref(ost.HeldPicture.get());
}

void TTranscodeRun::EncodeVideo(TOutputStream& ost, TInputStream& ist, AVFrame* picture,
                                int& frameSize) {
    frameSize = 0;
    const TVideoSyncDecision d = DecideVideoFrames(ost, ist);
    int64_t n = VideoFramesAllowed(ost, d.Frames());
    if (n <= 0) return;
    // The gap before this picture is filled with the previous one.
    const int64_t previous = std::min(n, d.previousCopies);
    if (previous > 0 && !WriteHeldPicture(ost, previous, frameSize)) return;
    n -= previous;
    if (n <= 0) return;
    // The held picture may share the scaler's buffer: let it go before that is rewritten.
    if (ost.HeldPicture) ff::av_frame_unref(ost.HeldPicture.get());

    TPictureView converted;
    if (!ConvertPicture(ost, *picture, converted)) return;
    AVFrame* frame = ost.EncodeFrame.get();
    for (int64_t i = 0; i < n; ++i) {
        if (i > 0 || previous > 0) t_.WaitWhilePaused();
        if (t_.FStopRequested) return;
        ff::av_frame_unref(frame);
        if (!FillEncodeFrame(ost, ist, picture, converted, frame)) return;
        const int written = EncodeAndWrite(ost, frame, t_.FVideoSize);
        if (written > 0) frameSize = written;
        if (i == n - 1) KeepAsHeld(ost, frame);
        ff::av_frame_unref(frame);
        ++ost.Figures.SyncPts;
        ++ost.Figures.FrameNumber;
    }
}

}  // namespace vellasto

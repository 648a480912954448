// Video output: the timeline that drops and duplicates pictures, the stream's converter
// (crop, scale and pad into the encoder's size and format), and encoding.
#include "transcoder/video/video_stage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codecs/encoder_library_state.h"
#include "transcoder/ffmpeg_exception.h"
#include "transcoder/text_format.h"

namespace vellasto {

// Keeps a pointer to the encoder without owning it. The frame and packet made here are reused by
// each later send and receive, so Open must come before Encode or Flush.
void TVideoStage::Open(const AVCodecContext& decoder, AVCodecContext* encoder,
                       const TVideoConverter::TSettings& settings) {
    enc_ = encoder;
    converter_.Open(decoder, *encoder, settings);
    encodeFrame_.reset(ff::av_frame_alloc());
    packet_.reset(ff::av_packet_alloc());
    if (!encodeFrame_ || !packet_) throw FFMpegException("av_mallocz fail");
}

// Sets up where packets go but resets no timeline state: the figures, the held picture, heldUntil_
// and timeShift_ keep their values, so a second Start would go on from the old frame count.
void TVideoStage::Start(const TVideoStageSettings& settings, int streamIndex,
                        const AVRational* streamTimeBase, bool sharedLibraryState) {
    settings_ = settings;
    streamIndex_ = streamIndex;
    streamTimeBase_ = streamTimeBase;
    sharedLibraryState_ = sharedLibraryState;
}

// The result can be zero or negative once a limit is reached; callers treat both as nothing to
// write. SyncPts must already hold the decision's value, as the time limit is measured from it.
int64_t TVideoStage::FramesAllowed(int64_t wanted) const {
    int64_t n =
        std::min<int64_t>(wanted, static_cast<int64_t>(settings_.MaxFrames) - figures_.FrameNumber);
    // Pictures at or past the recording time are not output, so that a limit holds to the
    // frame whatever the input's interleaving.
    const double tb = av_q2d(enc_->time_base);
    if (settings_.RecordingTime != std::numeric_limits<int64_t>::max() && tb > 0) {
        // Two seconds at a time base of 0.04 give 50, so frames 0 to 49 are allowed. The 1e-9
        // keeps a division that lands a hair above 50 from being rounded up to 51.
        const double limitFrames =
            std::ceil(static_cast<double>(settings_.RecordingTime) / 1e6 / tb - 1e-9);
        n = std::min<int64_t>(n, static_cast<int64_t>(limitFrames) - figures_.SyncPts);
    }
    return n;
}

bool TVideoStage::WriteHeldPicture(int64_t count, TVideoResult& result, TRunPace& pace,
                                   TStageOutput& out) {
    AVFrame* frame = encodeFrame_.get();
    for (int64_t i = 0; i < count; ++i) {
        // Pauses are taken between frames, so the first copy goes out without waiting.
        if (i > 0) pace.WaitWhilePaused();
        if (pace.StopRequested()) return false;
        ff::av_frame_unref(frame);
        // The new reference shares the held picture's data and takes over its properties, so only
        // the time stamp has to be set for each copy.
        if (ff::av_frame_ref(frame, held_.get()) < 0) return false;
        frame->pts = figures_.SyncPts;
        const int written = EncodeAndWrite(frame, out);
        // An encoder that is still buffering returns no packet; the last real size is then kept.
        if (written > 0) result.FrameSize = written;
        ff::av_frame_unref(frame);
        ++figures_.SyncPts;
        ++figures_.FrameNumber;
    }
    return true;
}

TVideoResult TVideoStage::Flush(TRunPace& pace, TStageOutput& out) {
    TVideoResult result;
    // av_frame_unref sets the format back to -1, so this tells a held picture from an empty frame
    // header.
    if (held_ && held_->format >= 0) {
        // With heldUntil_ at 10 and SyncPts at 8, two copies are written, as frames 8 and 9.
        // heldUntil_ stays 0 when no decision asked to hold to the end.
        const int64_t end = static_cast<int64_t>(std::nearbyint(heldUntil_));
        const int64_t n = FramesAllowed(end - figures_.SyncPts);
        if (n > 0) {
            result.Duplicated = static_cast<int>(n);
            if (settings_.Verbose > 2) out.Log(1, FormatText("*** %d dup!", static_cast<int>(n)));
            WriteHeldPicture(n, result, pace, out);
        }
    }
    held_.reset();
    // Runs even when a stop request cut the copies short, so the packets the encoder has buffered
    // are still written.
    EncodeAndWrite(nullptr, out);
    return result;
}

TVideoSyncDecision TVideoStage::DecideFrames(const TVideoInput& picture, TVideoResult& result,
                                             TStageOutput& out) {
    const double tb = av_q2d(enc_->time_base);
    TVideoSyncInput in;
    in.syncMethod = settings_.SyncMethod;
    in.timeBase = tb;
    in.inputSeconds =
        static_cast<double>(picture.SyncPts - settings_.StartTime) / 1000000.0 + timeShift_;
    in.syncPts = figures_.SyncPts;
    in.havePrevious = held_ && held_->format >= 0;
    in.maxJumpSeconds = picture.MaxStepSeconds;
    // A next time before the picture's own gives 0, which DecideVideoSync takes as an unknown
    // duration.
    in.pictureSeconds =
        static_cast<double>(std::max<int64_t>(picture.NextPts - picture.Pts, 0)) / 1e6;
    const TVideoSyncDecision d = DecideVideoSync(in);
    // Stored even for a dropped picture, and before FramesAllowed reads it.
    figures_.SyncPts = d.syncPts;
    if (d.resync) {
        // With SyncPts 100, a time base of 0.04 and a largest step of 10 s, a picture at 64 s
        // instead of 4 s gives a shift of -60. The next one, at 64.04 s, then counts as 4.04 s,
        // which is frame 101.
        timeShift_ += d.resyncSeconds;
        if (settings_.Verbose > 2)
            out.Log(1, FormatText("*** video timestamp jump of %.3f s ignored, resynchronised",
                                  -d.resyncSeconds));
    }
    if (d.Frames() == 0) {
        result.Dropped = 1;
        if (settings_.Verbose > 2) out.Log(1, "*** drop!");
    } else if (d.Frames() > 1) {
        result.Duplicated = static_cast<int>(d.Frames() - 1);
        if (settings_.Verbose > 2)
            out.Log(1, FormatText("*** %d dup!", static_cast<int>(d.Frames() - 1)));
    }
    if (d.holdsToEnd && tb > 0) {
        // Where this picture's time ends; the last picture is held up to there.
        const int64_t duration = std::clamp<int64_t>(picture.NextPts - picture.Pts, 0,
                                                     static_cast<int64_t>(in.maxJumpSeconds * 1e6));
        // inputSeconds was computed before this picture's own shift, hence the added
        // resyncSeconds. A 40 ms picture at 1.0 s with a time base of 0.04 ends at frame 26.
        const double end = (in.inputSeconds + d.resyncSeconds + duration / 1e6) / tb;
        heldUntil_ = std::max(heldUntil_, end);
    }
    return d;
}

// A skipped picture is left out without a log line, while failed cropping or padding is logged as
// an error.
bool TVideoStage::ConvertPicture(const AVFrame& picture, TPictureView& converted,
                                 TStageOutput& out) {
    switch (converter_.Convert(picture, converted)) {
        case TVideoConverter::crOk:
            return true;
        case TVideoConverter::crSkipped:
            return false;
        case TVideoConverter::crCropFailed:
            out.Log(0, "error cropping picture");
            return false;
        case TVideoConverter::crPadFailed:
            out.Log(0, "error padding picture");
            return false;
    }
    return false;
}

// Expects an unreferenced frame. The planes come from the converter's own picture, the decoder's
// buffers or the hook buffer, and the encoder's properties are then laid over them.
bool TVideoStage::FillEncodeFrame(const TVideoInput& in, const TPictureView& converted,
                                  AVFrame* frame) {
    const AVCodecContext* enc = enc_;
    AVFrame* picture = in.Picture;
    if (converter_.UsesOwnPicture()) {
        if (ff::av_frame_ref(frame, converter_.OwnPicture()) < 0) return false;
    } else if (!in.InHookBuffer) {
        // The decoder's own buffers, seen through the crop view: no copy.
        if (ff::av_frame_ref(frame, picture) < 0) return false;
        // Only the plane pointers move to the cropped area; the buffer references taken above keep
        // the memory alive.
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
    // Set after av_frame_ref, which copies the source's values. KeepAsHeld needs them too: without
    // buffer references, av_frame_ref allocates its copy from the format and size.
    frame->format = enc->pix_fmt;
    frame->width = enc->width;
    frame->height = enc->height;
    frame->sample_aspect_ratio = enc->sample_aspect_ratio;
    frame->interlaced_frame = picture->interlaced_frame;
    if (settings_.InterlacedCoding)
        frame->top_field_first =
            settings_.TopFieldFirst == -1 ? picture->top_field_first : settings_.TopFieldFirst;
    frame->quality = static_cast<int>(
        std::nearbyint(settings_.SameQuality ? in.Quality : settings_.StreamQuality));
    // AV_PICTURE_TYPE_NONE leaves the choice of picture type to the encoder.
    frame->pict_type = settings_.MeThreshold ? picture->pict_type : AV_PICTURE_TYPE_NONE;
    frame->pts = figures_.SyncPts;
    return true;
}

void TVideoStage::KeepAsHeld(const AVFrame* frame) {
    // Kept for the frames up to the next picture. A reference to the decoder's or the
    // scaler's buffer; a copy only when the planes are in the hook buffer.
    if (!held_) held_.reset(ff::av_frame_alloc());
    // av_frame_ref needs an empty target, which Encode ensures by releasing the held picture
    // first. After a failure the format is -1 again, so the next decision sees no previous
    // picture.
    if (held_ && ff::av_frame_ref(held_.get(), frame) < 0) ff::av_frame_unref(held_.get());
}

TVideoResult TVideoStage::Encode(const TVideoInput& in, TRunPace& pace, TStageOutput& out) {
    TVideoResult result;
    const TVideoSyncDecision d = DecideFrames(in, result, out);
    int64_t n = FramesAllowed(d.Frames());
    // A decision of three previous copies and one new frame, with two frames allowed, writes two
    // previous copies and leaves none for this picture.
    if (n <= 0) return result;
    // The gap before this picture is filled with the previous one.
    const int64_t previous = std::min(n, d.previousCopies);
    if (previous > 0 && !WriteHeldPicture(previous, result, pace, out)) return result;
    n -= previous;
    if (n <= 0) return result;
    // The held picture may share the scaler's buffer: let it go before that is rewritten.
    if (held_) ff::av_frame_unref(held_.get());

    TPictureView converted;
    // SyncPts has not moved for this picture and nothing is held any more, so at a constant rate
    // the next picture fills the gap with its own copies.
    if (!ConvertPicture(*in.Picture, converted, out)) return result;
    AVFrame* frame = encodeFrame_.get();
    for (int64_t i = 0; i < n; ++i) {
        if (i > 0 || previous > 0) pace.WaitWhilePaused();
        if (pace.StopRequested()) return result;
        ff::av_frame_unref(frame);
        if (!FillEncodeFrame(in, converted, frame)) return result;
        const int written = EncodeAndWrite(frame, out);
        if (written > 0) result.FrameSize = written;
        // Must come before the unref below, which drops the frame's planes.
        if (i == n - 1) KeepAsHeld(frame);
        ff::av_frame_unref(frame);
        ++figures_.SyncPts;
        ++figures_.FrameNumber;
    }
    return result;
}

int TVideoStage::EncodeAndWrite(AVFrame* frame, TStageOutput& out) {
    EncoderUseGuard libraryState(sharedLibraryState_);
    int ret = ff::avcodec_send_frame(enc_, frame);
    // AVERROR_EOF means the encoder was already flushed, so a repeated flush passes. The loop
    // below empties the encoder after each send, which leaves it ready for the next frame.
    if (ret < 0 && ret != AVERROR_EOF) throw FFMpegException("Video encoding failed");
    int lastSize = 0;
    AVPacket* pkt = packet_.get();
    for (;;) {
        ret = ff::avcodec_receive_packet(enc_, pkt);
        // EAGAIN means the encoder wants another frame first, AVERROR_EOF that it is fully
        // drained.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) throw FFMpegException("Video encoding failed");
        lastSize = pkt->size;
        ReadQualityStats(figures_, pkt);
        pkt->stream_index = streamIndex_;
        // Frame 3 in a 1/25 time base becomes 10800 in a 1/90000 one.
        ff::av_packet_rescale_ts(pkt, enc_->time_base, *streamTimeBase_);
        out.Write(pkt);
    }
    return lastSize;
}

}  // namespace vellasto

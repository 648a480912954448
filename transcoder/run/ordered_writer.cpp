#include "transcoder/run/ordered_writer.h"

#include <cstring>
#include <utility>

#include "codecs/error_text.h"
#include "transcoder/ffmpeg_exception.h"

namespace vellasto {

namespace {

// Packets made by the loop waiting behind unfinished audio.
constexpr size_t kMaxPendingWrites = 4096;

PacketPtr TakePacket(AVPacket* pkt) {
    PacketPtr kept(ff::av_packet_alloc());
    if (!kept) throw FFMpegException("Out of memory");
    ff::av_packet_move_ref(kept.get(), pkt);
    return kept;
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

TOrderedWriter::TOrderedWriter(std::vector<AVFormatContext*> files,
                               std::vector<TOutputStream*> streams, TRunCounters& counters,
                               TLog log, TFailureReason failureReason)
    : files_(std::move(files)),
      streams_(std::move(streams)),
      counters_(counters),
      log_(std::move(log)),
      failureReason_(std::move(failureReason)) {}

void TOrderedWriter::Write(TOutputStream& ost, AVPacket* pkt) {
    if (!KeepForLater(ost, pkt)) WriteNow(ost, pkt);
}

void TOrderedWriter::Submit(std::unique_ptr<TAudioJob> job) {
    TAudioJob* submitted = job.get();
    TPendingWrite w;
    w.Job = std::move(job);
    pending_.push_back(std::move(w));
    ++jobsPending_;
    worker_->Submit(submitted);
}

void TOrderedWriter::WritePending(size_t jobsLeft) {
    if (jobsPending_ > jobsLeft) {
        // One wait for the last job that has to be done: the worker goes in order.
        size_t jobs = jobsPending_ - jobsLeft;
        for (const TPendingWrite& w : pending_) {
            if (w.Job && --jobs == 0) {
                worker_->WaitFor(*w.Job);
                break;
            }
        }
    }
    while (!pending_.empty()) {
        TPendingWrite& w = pending_.front();
        if (w.Job) {
            if (!TAudioWorker::Finished(*w.Job)) return;
            --jobsPending_;
            std::unique_ptr<TAudioJob> job = std::move(w.Job);
            pending_.pop_front();
            Publish(*job);
        } else {
            TOutputStream& ost = *w.Ost;
            PacketPtr packet = std::move(w.Packet);
            pending_.pop_front();
            WriteNow(ost, packet.get());
        }
    }
}

void TOrderedWriter::DiscardPending() {
    pending_.clear();
    jobsPending_ = 0;
}

bool TOrderedWriter::KeepForLater(TOutputStream& ost, AVPacket* pkt) {
    if (pending_.size() >= kMaxPendingWrites) WritePending(jobsPending_ - 1);
    if (pending_.empty()) return false;
    TPendingWrite w;
    w.Ost = &ost;
    w.Packet = TakePacket(pkt);
    pending_.push_back(std::move(w));
    return true;
}

void TOrderedWriter::Publish(TAudioJob& job) {
    if (log_)
        for (const auto& [level, line] : job.LogLines) log_(level, line);
    counters_.AudioSize += job.AudioBytes;
    for (auto& [index, figures] : job.Figures)
        streams_.at(static_cast<size_t>(index))->Figures = figures;
    for (auto& [index, packet] : job.Packets)
        WriteNow(*streams_.at(static_cast<size_t>(index)), packet.get());
    if (job.Failed) throw FFMpegException(job.Error);
}

AVPacket* TOrderedWriter::SwapWaitingPicture(TOutputStream& ost, AVPacket* pkt) {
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

void TOrderedWriter::WriteWaitingPictures() {
    for (TOutputStream* ost : streams_) {
        if (!ost->WaitingPacket || !ost->WaitingPacket->data) continue;
        // An empty packet takes the last picture's place.
        const PacketPtr empty(ff::av_packet_alloc());
        if (!empty) throw FFMpegException("Out of memory");
        WriteNow(*ost, empty.get());
    }
}

void TOrderedWriter::WriteNow(TOutputStream& ost, AVPacket* pkt) {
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
        throw FFMpegException(FailureText(ost.FileIndex, "av_interleaved_write_frame()", ret));
    }
    if (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) ++mediaPacketsWritten_;
}

std::string TOrderedWriter::Finish() {
    if (finished_) return {};
    finished_ = true;
    WriteWaitingPictures();
    std::string failure;
    for (size_t i = 0; i < files_.size(); ++i) {
        const int ret = ff::av_write_trailer(files_[i]);
        if (ret < 0 && failure.empty())
            failure = FailureText(static_cast<int>(i), "av_write_trailer()", ret);
    }
    return failure;
}

std::string TOrderedWriter::FailureText(int fileIndex, const char* operation, int code) const {
    // The system's reason when the file refused the bytes; else the library's word for it.
    if (failureReason_) {
        std::string reason = failureReason_(fileIndex);
        if (!reason.empty()) return reason;
    }
    return OpenErrorText(operation, code);
}

}  // namespace vellasto

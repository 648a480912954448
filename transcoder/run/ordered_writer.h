// The one path by which a run's packets reach its output files. Packets come from the loop
// (video, copied and subtitle streams, and audio when the loop encodes it) and from audio
// jobs done on the audio worker; the writer hands them to the muxers in the order one thread
// making them all would, keeping whatever the loop makes behind an unfinished job until the
// job's own packets are written. It ends the files with their trailers, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transcoder/run/audio_worker.h"
#include "transcoder/run/run_tables.h"
#include "transcoder/run_counters.h"

namespace vellasto {

class TOrderedWriter {
public:
    // The file's own reason for a failed write (a full disk, ...), empty when it has none.
    using TFailureReason = std::function<std::string(int fileIndex)>;
    using TLog = std::function<void(int level, const std::string& line)>;

    // files: the output files in their order; streams: the output streams in table order
    // (audio jobs name theirs by table index); counters receive the audio jobs' bytes.
    TOrderedWriter(std::vector<AVFormatContext*> files, std::vector<TOutputStream*> streams,
                   TRunCounters& counters, TLog log, TFailureReason failureReason);
    TOrderedWriter(const TOrderedWriter&) = delete;
    TOrderedWriter& operator=(const TOrderedWriter&) = delete;

    // Jobs are waited for on this worker (which must outlive the writer's use of it).
    void UseWorker(TAudioWorker* worker) { worker_ = worker; }

    // Takes pkt over: written now, or kept behind pending audio. A refused packet raises
    // FFMpegException.
    void Write(TOutputStream& ost, AVPacket* pkt);
    // Queues job on the worker; its packets, log lines and figures take this place.
    void Submit(std::unique_ptr<TAudioJob> job);
    size_t JobsPending() const { return jobsPending_; }
    // Writes what is pending in order, waiting for unfinished jobs only while more than
    // jobsLeft of them are pending.
    void WritePending(size_t jobsLeft);
    // Drops whatever is pending unwritten (the run failed; the worker has stopped).
    void DiscardPending();

    // The last pictures held back for program streams (in table order), then every file's
    // trailer; once. Returns the failure text of the first trailer refused, empty when all
    // were written.
    std::string Finish();
    // Audio and video packets handed to the muxers so far.
    int64_t MediaPacketsWritten() const { return mediaPacketsWritten_; }

    // The message for a muxer call on output fileIndex that returned code.
    std::string FailureText(int fileIndex, const char* operation, int code) const;

private:
    struct TPendingWrite {
        TOutputStream* Ost = nullptr;
        PacketPtr Packet;
        std::unique_ptr<TAudioJob> Job;  // set: stands for the job's results
    };
    void WriteNow(TOutputStream& ost, AVPacket* pkt);
    void Publish(TAudioJob& job);
    // Takes pkt over when it must wait behind unfinished audio.
    bool KeepForLater(TOutputStream& ost, AVPacket* pkt);
    AVPacket* SwapWaitingPicture(TOutputStream& ost, AVPacket* pkt);
    void WriteWaitingPictures();

    std::vector<AVFormatContext*> files_;
    std::vector<TOutputStream*> streams_;
    TRunCounters& counters_;
    TLog log_;
    TFailureReason failureReason_;
    TAudioWorker* worker_ = nullptr;
    std::deque<TPendingWrite> pending_;
    size_t jobsPending_ = 0;
    int64_t mediaPacketsWritten_ = 0;
    bool finished_ = false;
};

}  // namespace vellasto

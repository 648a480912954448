// The thread that converts and encodes a run's audio while the packet loop decodes and
// encodes the picture. The worker owns what does the jobs (the run's audio stages) from
// its start to its end. The loop decodes the audio itself (a jump in the input's clock is
// found from decoded lengths and shifts every stream of the file), then hands each
// decoded block over as a job; the job's packets, log lines and figures wait in the job
// until the loop writes them in the place the block had in the input, so that the file
// comes out exactly as when one thread does everything.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "transcoder/run/audio_job.h"

namespace vellasto {

class TAudioWorker {
public:
    // Starts the thread (std::system_error when none can be had).
    TAudioWorker();
    // Finishes the job at hand, leaves the rest undone, and joins the thread.
    ~TAudioWorker();
    TAudioWorker(const TAudioWorker&) = delete;
    TAudioWorker& operator=(const TAudioWorker&) = delete;

    // What does every job; owned by the worker until it ends. Given before the first job.
    void Own(std::unique_ptr<TAudioJobRunner> runner);
    // Queues job, which must stay alive until it is Finished or the worker is destroyed.
    void Submit(TAudioJob* job);
    static bool Finished(const TAudioJob& job) { return job.Done.load(std::memory_order_acquire); }
    // Waits until job is finished (and, the jobs being done in order, every job before it).
    void WaitFor(const TAudioJob& job);

private:
    void Run();

    std::unique_ptr<TAudioJobRunner> runner_;
    std::mutex mutex_;
    std::condition_variable wake_;  // work queued or stop asked
    std::condition_variable done_;  // a job finished
    std::deque<TAudioJob*> todo_;
    bool stop_ = false;
    // The worker sleeps until a few jobs have gathered (each wake-up costs a system call
    // on both sides), or until the loop waits for one.
    bool sleeping_ = false;
    bool hurry_ = false;
    const TAudioJob* awaited_ = nullptr;  // the job the loop waits for, if any
    std::thread thread_;                  // last: started once the rest is set up
};

// Counts the runs of this process in progress: a second thread for one run pays only while
// cores are left over.
class TRunsInProgress {
public:
    TRunsInProgress();
    ~TRunsInProgress();
    TRunsInProgress(const TRunsInProgress&) = delete;
    TRunsInProgress& operator=(const TRunsInProgress&) = delete;
    static int Count();
};

}  // namespace vellasto

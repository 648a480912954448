/*
 * Does audio jobs one at a time, in the order queued, on a separate thread. Submit queues a job,
 * Run takes it from the front and marks it done, and WaitFor blocks until that mark is set. The
 * mutex guards the queue and the flags both sides use, but is not held during encoding. A
 * process-wide counter of runs in progress is kept beside it.
 */
#include "transcoder/run/audio_worker.h"

#include <atomic>
#include <exception>
#include <utility>

namespace vellasto {

namespace {
constexpr size_t kJobsPerWakeUp = 16;
std::atomic<int> gRunsInProgress{0};
}  // namespace

TRunsInProgress::TRunsInProgress() {
    gRunsInProgress.fetch_add(1);
}
TRunsInProgress::~TRunsInProgress() {
    gRunsInProgress.fetch_sub(1);
}
int TRunsInProgress::Count() {
    return gRunsInProgress.load();
}

TAudioWorker::TAudioWorker() : thread_([this] { Run(); }) {}

void TAudioWorker::Own(std::unique_ptr<TAudioJobRunner> runner) {
    std::lock_guard<std::mutex> lock(mutex_);
    runner_ = std::move(runner);
}

TAudioWorker::~TAudioWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TAudioWorker::Submit(TAudioJob* job) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        todo_.push_back(job);
        // A sleeping worker is left asleep for jobs 1 to 15 and woken by the 16th.
        wake = sleeping_ && todo_.size() >= kJobsPerWakeUp;
    }
    if (wake) wake_.notify_one();
}

void TAudioWorker::WaitFor(const TAudioJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (Finished(job)) return;
    // Lets the worker start on fewer than 16 jobs; it stays set until the queue is found empty.
    hurry_ = true;
    awaited_ = &job;
    if (sleeping_) wake_.notify_one();
    done_.wait(lock, [&] { return Finished(job); });
    awaited_ = nullptr;
}

void TAudioWorker::Run() {
    for (;;) {
        TAudioJob* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (todo_.empty()) {
                hurry_ = false;
                sleeping_ = true;
                wake_.wait(lock, [&] {
                    return stop_ || todo_.size() >= kJobsPerWakeUp || (hurry_ && !todo_.empty());
                });
                sleeping_ = false;
            }
            if (stop_) return;
            job = todo_.front();
            todo_.pop_front();
        }
        // An exception leaving the thread would end the process, so its text is kept in the job.
        try {
            runner_->Run(*job);
        } catch (const std::exception& e) {
            job->Failed = true;
            job->Error = e.what();
        } catch (...) {
            job->Failed = true;
            job->Error = "Audio encoding failed";
        }
        bool awaited;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the lock, so it cannot fall between WaitFor's test and its sleep and lose
            // the wake-up. The job may be destroyed from here on; only its address is used below.
            job->Done.store(true, std::memory_order_release);
            awaited = job == awaited_;
        }
        if (awaited) done_.notify_one();
    }
}

}  // namespace vellasto

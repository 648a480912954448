#include "transcoder/run/audio_worker.h"

#include <exception>

namespace vellasto {

namespace {
thread_local TAudioJob* tCurrentJob = nullptr;
std::atomic<int> gRunsInProgress{0};
}  // namespace

TRunsInProgress::TRunsInProgress() { gRunsInProgress.fetch_add(1); }
TRunsInProgress::~TRunsInProgress() { gRunsInProgress.fetch_sub(1); }
int TRunsInProgress::Count() { return gRunsInProgress.load(); }

TAudioWorker::TAudioWorker(std::function<void(TAudioJob&)> work)
    : work_(std::move(work)), thread_([this] { Run(); }) {}

TAudioWorker::~TAudioWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TAudioWorker::Submit(TAudioJob* job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        todo_.push_back(job);
    }
    wake_.notify_one();
}

void TAudioWorker::WaitFor(const TAudioJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return Finished(job); });
}

TAudioJob* TAudioWorker::CurrentJob() { return tCurrentJob; }

void TAudioWorker::Run() {
    for (;;) {
        TAudioJob* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !todo_.empty(); });
            if (stop_) return;
            job = todo_.front();
            todo_.pop_front();
        }
        tCurrentJob = job;
        try {
            work_(*job);
        } catch (const std::exception& e) {
            job->Failed = true;
            job->Error = e.what();
        } catch (...) {
            job->Failed = true;
            job->Error = "Audio encoding failed";
        }
        tCurrentJob = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->Done.store(true, std::memory_order_release);
        }
        done_.notify_all();
    }
}

}  // namespace vellasto

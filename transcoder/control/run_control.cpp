// Running a task once: the start check, the run body that turns every error into a recorded
// result, the termination report (exactly once per task), and stop, pause and resume.
// Pausing is cooperative: the worker waits at safe points of the transcode (WaitWhilePaused),
// never while it holds CodecLock or a lock of the engine.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "transcoder/custom_ffmpeg.h"

namespace vellasto {

namespace {

// How much nicer than its creator a worker of each priority runs.
int NiceIncrement(TConvertPriority priority) {
    switch (priority) {
        case TConvertPriority::idle:
            return 19;
        case TConvertPriority::lowest:
            return 10;
        case TConvertPriority::lower:
            return 5;
        case TConvertPriority::normal:
            return 0;
    }
    return 0;
}

// Applies to the calling thread only (Linux keeps nice values per thread).
void SetCurrentThreadPriority(TConvertPriority priority) {
    const int increment = NiceIncrement(priority);
    if (increment == 0) return;
    const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return;
    const int target = current + increment > 19 ? 19 : current + increment;
    setpriority(PRIO_PROCESS, thread, target);  // a refusal leaves the thread as it was
}

void JoinOrDetach(std::thread& thread) {
    if (!thread.joinable()) return;
    // The last reference may go from inside a callback on that very thread.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

}  // namespace

// ---- TFFmpegThread ----

TFFmpegThread::TFFmpegThread(TCustomFFmpeg* task, TConvertPriority priority)
    : task_(task), priority_(priority) {
    thread_ = std::thread([this] { Body(); });
}

TFFmpegThread::~TFFmpegThread() {
    Resume();  // a thread never resumed still has to end
    Join();
}

void TFFmpegThread::Resume() {
    {
        std::lock_guard<std::mutex> lock(startMutex_);
        if (started_) return;
        started_ = true;
    }
    startSignal_.notify_all();
}

void TFFmpegThread::Join() {
    JoinOrDetach(thread_);
}

void TFFmpegThread::Body() {
    SetCurrentThreadPriority(priority_);
    {
        std::unique_lock<std::mutex> lock(startMutex_);
        startSignal_.wait(lock, [this] { return started_; });
    }
    if (task_) task_->Run();
    finished_ = true;
}

// ---- start and run ----

TFFmpegThread* TCustomFFmpeg::StartConversion(bool Threaded, TConvertPriority Priority) {
    if (FRunning || FTerminated || terminateReportStarted_) return nullptr;

    const char* failure = nullptr;
    if (FOutputFileCount <= 0)
        failure = "Must supply at least one output file";
    else if (FInputFileCount == 0)
        failure = "Must supply at least one input file";
    if (failure) {
        Cleanup();
        Log(-1, failure);
        FExceptionRaised = true;
        FErrorMessage = failure;
        ReportTerminated();
        return nullptr;
    }

    FRunning = true;
    FStopRequested = false;
    FFinished = false;
    FTerminated = false;

    if (!Threaded) {
        Run();
        return nullptr;
    }
    JoinThreads();  // nothing is left of an earlier worker, but be sure
    workerOwner_ = std::make_unique<TFFmpegThread>(this, Priority);
    FThread = workerOwner_.get();
    return workerOwner_.get();
}

void TCustomFFmpeg::Run() {
    FFinished = false;
    try {
        Transcode();
    } catch (const std::exception& e) {
        Log(-1, e.what());
        FExceptionRaised = true;
        FErrorMessage = e.what();
    } catch (...) {
        const char* message = "Unknown error during the conversion";
        Log(-1, message);
        FExceptionRaised = true;
        FErrorMessage = message;
    }
    // A failed run's output is no result, whatever it holds: it goes. A stopped run's output
    // has its trailer and stays.
    if (FExceptionRaised) DiscardOutputFiles();
    // Whatever ended the run: close what is open, release everything, report once.
    try {
        CloseOpenEncoders();
        CloseOpenDecoders();
        Cleanup();
    } catch (const std::exception& e) {
        Log(0, e.what());
    }
    ReportTerminated();
}

void TCustomFFmpeg::ReportTerminated() {
    {
        // A worker parked at a safe point has nothing more to wait for.
        std::lock_guard<std::mutex> lock(pauseMutex_);
        pauseRequested_ = false;
    }
    FRunning = false;
    FTerminated = true;
    FThread = nullptr;
    if (FTerminateProc) FTerminateProc(this);
}

// ---- stop, pause, resume ----

void TCustomFFmpeg::Stop() {
    if (FRunning) {
        FStopRequested = true;
        Resume();
        return;
    }
    if (FTerminated || terminateReportStarted_.exchange(true)) return;
    // Never started: report the end from a short-lived thread of idle priority.
    terminateThread_ = std::thread([this] {
        SetCurrentThreadPriority(TConvertPriority::idle);
        FFinished = false;
        ReportTerminated();
    });
}

void TCustomFFmpeg::Pause() {
    if (!FThread || !FRunning) return;
    std::lock_guard<std::mutex> lock(pauseMutex_);
    pauseRequested_ = true;
}

void TCustomFFmpeg::Resume() {
    {
        std::lock_guard<std::mutex> lock(pauseMutex_);
        if (!pauseRequested_) return;
        pauseRequested_ = false;
    }
    pauseChanged_.notify_all();
}

bool TCustomFFmpeg::Paused() const {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    return pauseRequested_;
}

void TCustomFFmpeg::WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(pauseMutex_);
    if (!pauseRequested_) return;
    workerParked_ = true;
    pauseChanged_.wait(lock, [this] { return !pauseRequested_; });
    workerParked_ = false;
}

void TCustomFFmpeg::RequestStop() {
    FStopRequested = true;
    Resume();
}

// ---- end of the task object ----

void TCustomFFmpeg::WaitForWorker() {
    RequestStop();
    if (TFFmpegThread* worker = workerOwner_.get()) {
        worker->Resume();  // a worker never resumed runs its (stopped) task to the end
        for (int i = 0; i < 10 && !worker->Finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The task must not go while its worker still uses it: wait on.
    JoinThreads();
}

void TCustomFFmpeg::JoinThreads() {
    if (workerOwner_) {
        workerOwner_->Join();
        if (workerOwner_->Finished()) workerOwner_.reset();
    }
    JoinOrDetach(terminateThread_);
}

TCustomFFmpeg::~TCustomFFmpeg() {
    WaitForWorker();
    // A task destroyed from its own worker's callback has detached that worker, which is
    // still running this destructor and, after it, the rest of its body on its own
    // object: the object is leaked on purpose, as deleting it would pull it from under
    // the running thread.
    if (workerOwner_) workerOwner_.release();
    Cleanup();
}

}  // namespace vellasto

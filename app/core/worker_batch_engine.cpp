#include "app/core/worker_batch_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "app/core/file_names.h"
#include "app/core/worker_failure_text.h"
#include "worker/option_record_wire.h"
#include "worker/progress_wire.h"
#include "worker/wire.h"

namespace vellasto {

using worker::Event;
using worker::Request;
using worker::WireReader;
using worker::WireWriter;

namespace {

// How long a stopped worker gets to end on its own before it is killed.
constexpr int kStopGraceMs = 5000;
// How often a reader looks at the clock while nothing arrives.
constexpr int kReadSliceMs = 250;

std::string Plain(Request type) {
    return WireWriter(static_cast<uint8_t>(type)).Data();
}

}  // namespace

struct WorkerBatchEngine::Task {
    int Number = -1;
    std::unique_ptr<WorkerProcess> Process;
    bool Listed = true;
    bool Started = false;  // told to run
    bool StartedAlone = false;
    bool Reported = false;
    std::thread Reader;
    // The output file the worker opened, known by its identity so that only that file is
    // ever removed (never a device, nor another file put under its name meanwhile).
    std::string Output;
    dev_t OutputDevice = 0;
    ino_t OutputInode = 0;

    void RememberOutput(const std::string& path) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
        Output = path;
        OutputDevice = info.st_dev;
        OutputInode = info.st_ino;
    }

    // A worker that died leaves what it wrote: removed, as a failed run removes its own.
    void RemovePartialOutput() const {
        struct stat info {};
        if (!Output.empty() && stat(Output.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_dev == OutputDevice && info.st_ino == OutputInode)
            unlink(Output.c_str());
    }
};

WorkerBatchEngine::WorkerBatchEngine(WorkerSettings settings)
    : settings_(std::move(settings)),
      stallSeconds_(settings_.StallTimeoutSeconds),
      memoryLimit_(settings_.MemoryLimit) {}

void WorkerBatchEngine::SetLimits(int stallTimeoutSeconds, int64_t memoryLimit) {
    stallSeconds_ = stallTimeoutSeconds;
    if (memoryLimit_.exchange(memoryLimit) != memoryLimit) spare_.reset();  // has the old cap
}

WorkerBatchEngine::~WorkerBatchEngine() {
    ClearTasks();
}

std::unique_ptr<WorkerProcess> WorkerBatchEngine::StartWorker(std::string* error) const {
    const std::string program =
        settings_.Program.empty() ? ExecutableFolder() + "vellasto-worker" : settings_.Program;
    return WorkerProcess::Start(program, memoryLimit_.load(), error);
}

void WorkerBatchEngine::SetEvents(BatchEngineEvents* events) {
    relay_.Set(events);
}

WorkerBatchEngine::Task* WorkerBatchEngine::Find(int number) {
    for (auto& task : tasks_) {
        if (task->Number == number) return task.get();
    }
    throw std::out_of_range("List index out of bounds (" + std::to_string(number) + ")");
}

void WorkerBatchEngine::ClearTasks() {
    std::vector<std::unique_ptr<Task>> tasks;
    {
        std::lock_guard lock(lock_);
        tasks.swap(tasks_);
        for (auto& task : tasks) task->Listed = false;
        lastError_.clear();
        pending_ = 0;
        nextNumber_ = 0;
    }
    Release(std::move(tasks));
}

void WorkerBatchEngine::RemoveTask(int index) {
    std::vector<std::unique_ptr<Task>> tasks;
    {
        std::lock_guard lock(lock_);
        Task* task = Find(index);
        task->Listed = false;
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            if (it->get() == task) {
                tasks.push_back(std::move(*it));
                tasks_.erase(it);
                break;
            }
        }
    }
    Release(std::move(tasks));
}

void WorkerBatchEngine::Release(std::vector<std::unique_ptr<Task>> tasks) {
    // A worker that has reported its end has closed its files: it is simply ended. The others
    // are asked to stop first, all of them, so they wind down side by side.
    std::vector<bool> reported;
    for (auto& task : tasks) {
        {
            std::lock_guard lock(lock_);
            reported.push_back(task->Reported);
        }
        if (!reported.back()) task->Process->Send(Plain(Request::Stop));
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        Task& task = *tasks[i];
        if (task.Reader.joinable()) {
            // The reader ends with the worker; one that ignores the stop is ended.
            std::thread killer;
            if (!reported[i]) killer = std::thread([&task] { task.Process->Wait(kStopGraceMs); });
            task.Reader.join();
            if (killer.joinable()) killer.join();
        }
        tasks[i].reset();  // kills and reaps a worker still there
    }
}

// AddInputFile and SetOutputFile wait for their worker without the lock, so the events of
// running tasks are not held up meanwhile; only the UI thread changes the list.
int WorkerBatchEngine::AddInputFile(const std::string& fileName, TInputOptions& options) {
    lastError_.clear();
    if (options.FileName.empty()) options.FileName = fileName;
    std::string error;
    auto task = std::make_unique<Task>();
    task->Process = spare_ ? std::move(spare_) : StartWorker(&error);
    if (!task->Process) {
        lastError_ = WorkerNotStartedText(error);
        return -1;
    }
    // The next file's worker loads its libraries while this one works.
    if (spareWorkers_) spare_ = StartWorker(&error);
    task->Number = nextNumber_;
    WireWriter request(static_cast<uint8_t>(Request::Add));
    request.PutString(fileName);
    worker::PutRecord(request, options);
    request.PutI32(static_cast<int32_t>(settings_.LogLevel));
    request.PutI32(settings_.ProgressInterval);
    request.PutI32(static_cast<int32_t>(settings_.Priority));
    if (Ask(*task, request.Data(), &error) != Reply::Ok) {
        lastError_ = error;
        return -1;
    }
    std::lock_guard lock(lock_);
    ++nextNumber_;
    tasks_.push_back(std::move(task));
    return tasks_.back()->Number;
}

bool WorkerBatchEngine::SetOutputFile(int index, const std::string& fileName,
                                      TOutputOptions& options) {
    lastError_.clear();
    try {
        Task* task;
        {
            std::lock_guard lock(lock_);
            task = Find(index);
        }
        if (options.FileName.empty()) options.FileName = fileName;
        // The worker may write only a file that is there: a missing output is made here.
        const int made = open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made >= 0) close(made);
        struct stat before {};
        const bool existed = stat(fileName.c_str(), &before) == 0 && S_ISREG(before.st_mode);
        WireWriter request(static_cast<uint8_t>(Request::Output));
        request.PutString(fileName);
        worker::PutRecord(request, options);
        std::string error;
        const Reply reply = Ask(*task, request.Data(), &error);
        if (reply != Reply::Ok) {
            // The worker may not remove what it opened and failed to write, as the engine's
            // own open does: the file made above, or one the worker wrote into, goes here.
            // A file it never touched stays (a reservation is the driver's to drop).
            struct stat after {};
            if (existed && stat(fileName.c_str(), &after) == 0 && S_ISREG(after.st_mode) &&
                after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
                (made >= 0 || after.st_size != before.st_size ||
                 after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                 after.st_mtim.tv_nsec != before.st_mtim.tv_nsec))
                unlink(fileName.c_str());
            lastError_ = error;
            return false;
        }
        task->RememberOutput(fileName);
        task->Reader = std::thread([this, task] { ReadEvents(task); });
        return true;
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return false;
    }
}

WorkerBatchEngine::Reply WorkerBatchEngine::Ask(Task& task, const std::string& request,
                                                std::string* error) {
    const int stallSeconds = stallSeconds_.load();
    const auto limit = std::chrono::seconds(stallSeconds);
    auto lastEvent = std::chrono::steady_clock::now();
    if (task.Process->Send(request)) {
        std::string frame;
        for (;;) {
            const auto got = task.Process->Next(&frame, kReadSliceMs);
            if (got == WorkerProcess::Read::End) break;
            if (got == WorkerProcess::Read::Timeout) {
                if (std::chrono::steady_clock::now() - lastEvent < limit) continue;
                task.Process->Kill();
                task.Process->Wait(0);
                *error = WorkerStalledText(stallSeconds);
                return Reply::Gone;
            }
            lastEvent = std::chrono::steady_clock::now();
            WireReader reader(frame);
            if (reader.Type() == static_cast<uint8_t>(Event::Result)) {
                const bool ok = reader.GetBool();
                *error = reader.GetString();
                return ok ? Reply::Ok : Reply::Refused;
            }
            Raise(task, frame);
        }
    }
    *error = WorkerEndedText(task.Process->Wait(kStopGraceMs), memoryLimit_.load());
    return Reply::Gone;
}

void WorkerBatchEngine::ReadEvents(Task* task) {
    const int stallSeconds = stallSeconds_.load();
    const auto limit = std::chrono::seconds(stallSeconds);
    auto lastEvent = std::chrono::steady_clock::now();
    std::string frame;
    for (;;) {
        const auto got = task->Process->Next(&frame, kReadSliceMs);
        if (got == WorkerProcess::Read::Frame) {
            lastEvent = std::chrono::steady_clock::now();
            if (Raise(*task, frame)) break;
            continue;
        }
        if (got == WorkerProcess::Read::End) {
            const int status = task->Process->Wait(kStopGraceMs);
            task->RemovePartialOutput();
            Report(*task, false, true, WorkerEndedText(status, memoryLimit_.load()));
            return;
        }
        bool running;
        {
            std::lock_guard lock(lock_);
            running = task->Started && !task->Reported;
        }
        // A paused or waiting task sends nothing, rightly.
        if (!running || paused_) lastEvent = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - lastEvent >= limit) {
            task->Process->Kill();
            task->Process->Wait(0);
            task->RemovePartialOutput();
            Report(*task, false, true, WorkerStalledText(stallSeconds));
            return;
        }
    }
    // The worker ends by itself once it has reported; it need not be waited for here.
}

bool WorkerBatchEngine::Raise(Task& task, const std::string& frame) {
    WireReader reader(frame);
    switch (static_cast<Event>(reader.Type())) {
        case Event::Log: {
            const int32_t index = reader.GetI32();
            const int32_t level = reader.GetI32();
            const std::string text = reader.GetString();
            std::lock_guard lock(lock_);
            if (index >= 0 && !task.Listed) return false;
            relay_.Log(index < 0 ? -1 : task.Number, level, text);
            return false;
        }
        case Event::Progress: {
            ProgressFigures figures = GetProgress(reader);
            std::lock_guard lock(lock_);
            figures.Index = task.Number;  // the worker counts in its own list of one
            if (task.Listed) relay_.Progress(figures);
            return false;
        }
        case Event::Terminate: {
            reader.GetI32();
            const bool finished = reader.GetBool();
            const bool exception = reader.GetBool();
            const std::string message = reader.GetString();
            // A failed run's output is no result. The worker may not remove files: that is
            // done here, before the row's end is told, as the in-process engine does.
            if (exception) task.RemovePartialOutput();
            Report(task, finished, exception, message);
            return true;
        }
        case Event::Unconfined: {
            const std::string text = reader.GetString();
            std::lock_guard lock(lock_);
            // Said once: every worker on this system lacks the same.
            if (!unconfinedShown_.insert(text).second) return false;
            relay_.Log(-1, static_cast<int>(llInfo), "The converter runs unconfined: " + text);
            return false;
        }
        case Event::Result:  // answers are read by Ask
        case Event::Probed:  // only from a probe server
        case Event::ProbeEnded:
            break;
    }
    return false;
}

void WorkerBatchEngine::Report(Task& task, bool finished, bool exception,
                               const std::string& message) {
    std::lock_guard lock(lock_);
    if (task.Reported) return;
    task.Reported = true;
    // A task removed from the list ends quietly: it is no longer part of any batch.
    if (!task.Listed) return;
    relay_.Terminate(task.Number, finished, exception, message);
    if (task.StartedAlone) return;
    ++finished_;
    if (pending_ > 0) {
        StartNext();
    } else if (finished_ >= static_cast<int>(tasks_.size())) {
        relay_.Terminate(-1, true, false, std::string());
    }
}

bool WorkerBatchEngine::StartTasks(int concurrency) {
    std::lock_guard lock(lock_);
    nextIndex_ = 0;
    finished_ = 0;
    pending_ = static_cast<int>(tasks_.size());
    for (int n = concurrency; pending_ > 0;) {
        StartNext();
        if (--n <= 0) break;
    }
    return true;
}

void WorkerBatchEngine::StartNext() {
    std::lock_guard lock(lock_);
    if (pending_ <= 0) return;
    --pending_;
    const size_t index = nextIndex_++;
    if (index >= tasks_.size()) return;
    Task& task = *tasks_[index];
    if (task.Started || task.Reported) return;
    task.Started = true;
    // A worker that is gone has its end reported by its reader.
    task.Process->Send(Plain(Request::Run));
}

bool WorkerBatchEngine::RunTask(int index) {
    std::lock_guard lock(lock_);
    try {
        Task* task = Find(index);
        if (task->StartedAlone || task->Started || task->Reported) {
            lastError_ = "The task has been started already";
            return false;
        }
        task->StartedAlone = true;
        task->Started = true;
        task->Process->Send(Plain(Request::Run));
        return true;
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return false;
    }
}

void WorkerBatchEngine::StopTasks() {
    std::lock_guard lock(lock_);
    pending_ = 0;
    // A task that never ran reports its end from its worker too, as the engine's do.
    for (auto& task : tasks_) {
        if (!task->Reported) task->Process->Send(Plain(Request::Stop));
    }
}

void WorkerBatchEngine::PauseTasks() {
    std::lock_guard lock(lock_);
    paused_ = true;
    for (auto& task : tasks_) task->Process->Send(Plain(Request::Pause));
}

void WorkerBatchEngine::ResumeTasks() {
    std::lock_guard lock(lock_);
    paused_ = false;
    for (auto& task : tasks_) task->Process->Send(Plain(Request::Resume));
}

std::string WorkerBatchEngine::LastError() const {
    std::lock_guard lock(lock_);
    return lastError_;
}

}  // namespace vellasto

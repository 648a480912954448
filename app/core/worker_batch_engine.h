// The batch engine the window and the command line use: every task runs in a vellasto-worker
// process of its own, so a fault in the codec libraries while a file is read or converted
// fails that row and the batch goes on. The events, their texts and their order are those of
// EngineBatchEngine; a worker that dies, stops sending events for StallTimeoutSeconds of a
// running conversion, or runs out of its memory cap, ends its task with an error whose text
// says so.
//
// Frame hooks cannot cross the process boundary: programs that use them (and the library
// API) keep the in-process engine behind EngineBatchEngine.
//
// A worker is started ahead of need, so its start-up (mostly loading the libraries) overlaps
// the conversion before it.
//
// Threads: operations are called on the front end's UI thread, which must outlive the workers
// it starts (they end with the thread that started them). Replies to AddInputFile and
// SetOutputFile (and log lines on the way) are read on the calling thread; after that each
// task's events are read by a thread of its own, which raises them one at a time under the
// engine's lock, as the in-process engine does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/batch_engine.h"
#include "app/core/batch_events_relay.h"
#include "app/core/worker_process.h"
#include "engine/engine_events.h"

namespace vellasto {

struct WorkerSettings {
    std::string Program;  // the worker program; empty: vellasto-worker beside this program
    TLogLevel LogLevel = llInfo;
    int ProgressInterval = 500;  // ms
    TConvertPriority Priority = TConvertPriority::normal;
    int StallTimeoutSeconds = 60;
    int64_t MemoryLimit = int64_t{4} << 30;  // bytes of address space per worker; 0: no cap
};

class WorkerBatchEngine : public BatchEngine {
public:
    explicit WorkerBatchEngine(WorkerSettings settings);
    ~WorkerBatchEngine() override;

    void SetEvents(BatchEngineEvents* events) override;
    void ClearTasks() override;
    int AddInputFile(const std::string& fileName, TInputOptions& options) override;
    bool SetOutputFile(int index, const std::string& fileName, TOutputOptions& options) override;
    void RemoveTask(int index) override;
    // Concurrency 0 or less runs the tasks one at a time.
    bool StartTasks(int concurrency) override;
    bool RunTask(int index) override;
    void StopTasks() override;
    void PauseTasks() override;
    void ResumeTasks() override;
    std::string LastError() const override;
    // New limits for the workers and tasks started from now on.
    // UI thread.
    void SetLimits(int stallTimeoutSeconds, int64_t memoryLimit);
    // Whether each file's worker starts the next file's worker ahead (the default); a batch
    // known to hold one file has no next file, and its spare would only load the libraries
    // for nothing. UI thread.
    void SetSpareWorkers(bool on) { spareWorkers_ = on; }

private:
    struct Task;
    enum class Reply { Ok, Refused, Gone };

    // Sends a request and reads the reply on this thread, raising log lines on the way.
    Reply Ask(Task& task, const std::string& request, std::string* error);
    void ReadEvents(Task* task);
    // Raises one event frame of `task`; true for its termination.
    bool Raise(Task& task, const std::string& frame);
    void Report(Task& task, bool finished, bool exception, const std::string& message);
    void StartNext();
    void Release(std::vector<std::unique_ptr<Task>> tasks);
    Task* Find(int number);
    std::unique_ptr<WorkerProcess> StartWorker(std::string* error) const;

    const WorkerSettings settings_;
    std::atomic<int> stallSeconds_;
    std::atomic<int64_t> memoryLimit_;

    BatchEventsRelay relay_;

    // The task list and the batch; changed on the UI thread and by the readers' reports.
    mutable std::recursive_mutex lock_;
    std::vector<std::unique_ptr<Task>> tasks_;
    int nextNumber_ = 0;
    int pending_ = 0;
    int finished_ = 0;
    size_t nextIndex_ = 0;
    std::string lastError_;
    std::atomic<bool> paused_{false};
    // A worker started ahead for the next file (UI thread only).
    std::unique_ptr<WorkerProcess> spare_;
    bool spareWorkers_ = true;
    // Parts of the confinement found missing and said already; under lock_.
    std::set<std::string> unconfinedShown_;
};

}  // namespace vellasto

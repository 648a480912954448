// The conversion engine as the rest of the program sees it: binds the codec libraries, keeps
// a list of conversion tasks (one transcoder per input file), translates the option records
// into them, starts them one or several at a time and reports their log lines, progress,
// frame hooks and termination through five events.
//
// Threads: every operation is called on the front end's UI thread (the one that runs the
// UiDispatcher given to the constructor). Events are raised on the thread that runs the task
// (its worker, or the UI thread for tasks started with concurrency 0 or less, or a short
// helper thread for tasks stopped before they started). OnLog, OnProgress and OnTerminate
// run one at a time under the engine's lock; the hook events run without it. Handlers must
// not wait for the UI thread: a front end copies each event into its own queue.
//
// Without a toolkit (command line, tests) the UI thread is whatever thread runs a
// LoopDispatcher (engine/loop_dispatcher.h):
//     LoopDispatcher loop;  TFFmpegEngine engine(loop);  engine.LoadLibraries(folder, true);
//     engine.OnTerminate = ...;  index = engine.AddInputFile(...);  engine.SetOutputFile(...);
//     engine.StartTasks(1);  loop.RunUntil([&] { return batchEnded; }, timeoutMs);
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_events.h"
#include "engine/ffmpeg_task.h"
#include "engine/option_records/option_records.h"
#include "engine/ui_dispatcher.h"
#include "probe/av_probe.h"

namespace vellasto {

class TCustomFFmpegEngine {
public:
    // `dispatcher` must outlive the engine.
    explicit TCustomFFmpegEngine(UiDispatcher& dispatcher);
    virtual ~TCustomFFmpegEngine();
    TCustomFFmpegEngine(const TCustomFFmpegEngine&) = delete;
    TCustomFFmpegEngine& operator=(const TCustomFFmpegEngine&) = delete;

    // Binds the codec libraries (from `folder` first) and installs the library log routing.
    // On failure LastError() holds the binding error.
    bool LoadLibraries(const std::string& folder, bool versioned);

    // Frees every task (running ones are stopped and waited for); clears LastError. A task
    // that has left the list raises no more events.
    void ClearTasks();
    // Frees task `index` (stopped and waited for when running); the tasks behind it move up
    // one place.
    void RemoveTask(int index);
    // Creates a task for `fileName` with the input record (nullptr: defaults) and opens the
    // input. Returns the task index, or -1 with the reason in LastError(). A record whose
    // FileName is empty gets `fileName`. Refused until LoadLibraries succeeded.
    int AddInputFile(const std::string& fileName, TInputOptions* options = nullptr);
    // Applies the output record (nullptr: defaults) to task `index` and creates its output
    // file. False with the reason in LastError(); the caller then removes the task. Throws
    // std::out_of_range for an index outside the list.
    bool SetOutputFile(int index, const std::string& fileName, TOutputOptions* options = nullptr);
    // Starts a batch of all tasks: `concurrency` > 0 runs at most that many at once on worker
    // threads, starting the next as each ends; 0 or less runs them one after another on the
    // UI thread, each 100 ms after the previous one ended (or after this call).
    void StartTasks(int concurrency);
    // Starts task `index` on a worker thread now, outside any batch of StartTasks: for
    // callers that keep their own queue of work and add a task only when a worker is free.
    // Its OnTerminate follows when it ends, and no OnTerminate(-1) is raised for it. False
    // (with the reason in LastError()) when the task was started before. Throws
    // std::out_of_range for an index outside the list.
    bool RunTask(int index);
    // Ends the batch: no further task starts, running tasks stop, never-started ones report
    // their termination (not finished, no error); the final OnTerminate(-1) follows.
    void StopTasks();
    void PauseTasks();
    void ResumeTasks();

    std::string LastError() const;

    TLogLevel LogLevel() const { return logLevel_; }
    void SetLogLevel(TLogLevel value);
    // Milliseconds between progress events; values of 100 or less become 100.
    int ProgressInterval() const { return progressInterval_; }
    void SetProgressInterval(int value);
    TConvertPriority ThreadPriority() const { return threadPriority_; }
    void SetThreadPriority(TConvertPriority value) { threadPriority_ = value; }
    // "2.0b"
    std::string Version() const;

    // The task list. Read it on the UI thread, outside the events.
    const TFFmpegList& Tasks() const { return FTasks; }
    int TaskCount() const;
    // The media probe used by the front end to read file information.
    TAVProbe& Probe() { return *probe_; }

    std::string About;

    // Assign before StartTasks; they are read on the tasks' threads.
    TBeforeHookEvent OnBeforeHook;
    TCustomHookEvent OnCustomHook;
    TLogEvent OnLog;
    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;

protected:
    // The task callbacks; each fires its event as documented with the event types.
    virtual void DoBeforeHook(TFFmpeg* task, int64_t pts, THookAction& action);
    virtual void DoCustomHook(TFFmpeg* task, TBgrBitmap* bitmap, int frameNumber, int64_t pts,
                              bool& update, bool& stopHook);
    // `level` on the transcoder's scale (-1 run-ending error, 0 error, 1 information, ...).
    virtual void DoLog(TFFmpeg* task, int level, const std::string& msg);
    virtual void DoProgress(TFFmpeg* task, ProgressFigures figures);
    virtual void DoTerminate(TFFmpeg* task);

private:
    friend void DeliverLog(TCustomFFmpegEngine& engine, TThreadID threadID, int level,
                           const std::string& line);

    void StartNext();
    void StartTask(int index);
    // Starts the task on a worker thread. Call under lock_.
    void StartOnWorker(TFFmpeg& task);
    void TimerStart(int index, uint64_t batch);
    void BindTaskCallbacks(TFFmpeg& task);
    void BindHookCallbacks(TFFmpeg& task, const TOutputOptions& options);
    void FireFinalTerminate();
    // The task is still in the list (at its FIndex). Call under lock_.
    bool Listed(const TFFmpeg* task) const;
    // Stops the tasks, waits until no termination report is on its way to them, frees them.
    void ReleaseTasks(std::vector<std::unique_ptr<TFFmpeg>> tasks);

    UiDispatcher& dispatcher_;
    // Serialises the log, progress and termination events and the task controls.
    mutable std::recursive_mutex lock_;
    // Signalled under lock_ whenever a task's termination has been reported.
    std::condition_variable_any terminationReported_;
    std::string lastError_;
    int FNextIndex = -1;
    int FConcurrency = 0;
    int FFinishedCount = 0;
    int FPendingCount = 0;
    // Raised by StartTasks and StopTasks so that start timers of an earlier batch do nothing.
    uint64_t batch_ = 0;
    // Read on worker threads when they start the next task.
    std::atomic<TLogLevel> logLevel_{llInfo};
    std::atomic<int> progressInterval_{500};
    std::atomic<TConvertPriority> threadPriority_{TConvertPriority::normal};
    std::unique_ptr<TAVProbe> probe_;
    TFFmpegList FTasks;
    // Start timers still queued hold a weak reference: they do nothing once the engine is gone.
    std::shared_ptr<TCustomFFmpegEngine*> alive_;
};

class TFFmpegEngine : public TCustomFFmpegEngine {
public:
    using TCustomFFmpegEngine::TCustomFFmpegEngine;
};

// Routes a whole library log line to `engine`: attributed to the task that runs on
// `threadID`, or -1. Called by the process-wide library log callback.
void DeliverLog(TCustomFFmpegEngine& engine, TThreadID threadID, int level,
                const std::string& line);

}  // namespace vellasto

/*
 * Runs a list of transcoding tasks, on worker threads or one after another on the UI thread, and
 * forwards their events to the owner's handlers. StartTasks launches the first tasks, and each end
 * reported to DoTerminate starts the next through StartNext. One lock guards the list, the
 * counters and the handlers; nested calls take it again, so it has to be recursive. Tasks leave
 * the list under the lock but are stopped and joined outside it, since they need it to report
 * their end.
 */
#include "engine/ffmpeg_engine.h"

#include <algorithm>

#include "codecs/codec_libraries.h"
#include "codecs/library_log_levels.h"
#include "engine/library_log.h"
#include "engine/option_translation.h"

namespace vellasto {

namespace {
constexpr int kStartDelayMs = 100;  // unthreaded tasks start this long after the last one
constexpr const char* kNotLoaded = "The codec libraries are not loaded";

TLogLevel LogLevelOf(int level) {
    if (level < 0) return llQuiet;
    if (level >= 3) return llAll;
    return static_cast<TLogLevel>(level + 1);
}
}  // namespace

TCustomFFmpegEngine::TCustomFFmpegEngine(UiDispatcher& dispatcher)
    : dispatcher_(dispatcher),
      probe_(std::make_unique<TAVProbe>()),
      alive_(std::make_shared<TCustomFFmpegEngine*>(this)) {
    RegisterEngine(this);
}

TCustomFFmpegEngine::~TCustomFFmpegEngine() {
    UnregisterEngine(this);
    // A start timer still waiting holds only a weak reference, so from here on its callback finds
    // no engine and does nothing.
    alive_.reset();
    std::vector<std::unique_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard lock(lock_);
        // The owner is going away: its handlers must not hear from tasks still ending.
        OnBeforeHook = nullptr;
        OnCustomHook = nullptr;
        OnLog = nullptr;
        OnProgress = nullptr;
        OnTerminate = nullptr;
        FPendingCount = 0;
        ++batch_;
        tasks = FTasks.TakeAll();
    }
    ReleaseTasks(std::move(tasks));
    probe_.reset();
    // Enter once so that no thread still holds the lock when it goes.
    std::lock_guard lock(lock_);
}

bool TCustomFFmpegEngine::LoadLibraries(const std::string& folder, bool versioned) {
    if (!LoadCodecLibraries(folder, versioned)) {
        lastError_ = CodecLibrariesError();
        return false;
    }
    InstallLibraryLogCallback();
    // TLogLevel ordinals sit one above the model's levels, hence the subtraction: llQuiet, 0,
    // becomes -1 and llAll, 4, becomes 3. A level chosen before loading takes effect here.
    SetLibraryLogLevel(static_cast<int>(logLevel_) - 1);
    return true;
}

void TCustomFFmpegEngine::SetLogLevel(TLogLevel value) {
    logLevel_ = value;
    if (CodecLibrariesLoaded()) SetLibraryLogLevel(static_cast<int>(value) - 1);
}

void TCustomFFmpegEngine::SetProgressInterval(int value) {
    progressInterval_ = std::max(value, 100);
}

std::string TCustomFFmpegEngine::Version() const {
    return "2.0b";
}

std::string TCustomFFmpegEngine::LastError() const {
    std::lock_guard lock(lock_);
    return lastError_;
}

int TCustomFFmpegEngine::TaskCount() const {
    std::lock_guard lock(lock_);
    return FTasks.Count();
}

// Destroys tasks already taken out of the list. Stop requests go to all of them first, so they
// wind down side by side. The caller must not hold the lock: the wait gives up just one level of
// it, and a worker blocked in DoTerminate could then never report.
void TCustomFFmpegEngine::ReleaseTasks(std::vector<std::unique_ptr<TFFmpeg>> tasks) {
    for (auto& task : tasks) task->RequestStop();
    {
        std::unique_lock lock(lock_);
        terminationReported_.wait(lock, [&] {
            return std::all_of(tasks.begin(), tasks.end(), [](const auto& task) {
                return !task->FTerminationExpected || task->FTerminationReported;
            });
        });
    }
    tasks.clear();  // each joins its worker, which has nothing left to report
}

void TCustomFFmpegEngine::ClearTasks() {
    std::vector<std::unique_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard lock(lock_);
        tasks = FTasks.TakeAll();
        lastError_.clear();
        FConcurrency = 0;
        FPendingCount = 0;
        ++batch_;
    }
    ReleaseTasks(std::move(tasks));
}

void TCustomFFmpegEngine::RemoveTask(int index) {
    std::vector<std::unique_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard lock(lock_);
        tasks.push_back(FTasks.Take(index));
    }
    ReleaseTasks(std::move(tasks));
}

// The callbacks capture the task's address, not its index, because a removal shifts indexes; the
// handlers look the index up when the event arrives.
void TCustomFFmpegEngine::BindTaskCallbacks(TFFmpeg& task) {
    TFFmpeg* self = &task;
    task.FLogProc = [this, self](TCustomFFmpeg*, int level, const std::string& msg) {
        DoLog(self, level, msg);
    };
    task.FProgressProc = [this, self](TCustomFFmpeg*, int frameNumber, int fps, int currentDuration,
                                      float quality, float bitRate, int64_t currentSize,
                                      int totalOutputDuration) {
        DoProgress(self, {-1, frameNumber, fps, currentDuration, quality, bitRate, currentSize,
                          totalOutputDuration});
    };
    task.FTerminateProc = [this, self](TCustomFFmpeg*) { DoTerminate(self); };
}

int TCustomFFmpegEngine::AddInputFile(const std::string& fileName, TInputOptions* options) {
    auto task = std::make_unique<TFFmpeg>();
    std::string error;
    try {
        if (!CodecLibrariesLoaded()) throw FFMpegException(kNotLoaded);
        task->Reset();
        task->SetVerbose(static_cast<int>(logLevel_) - 1);
        if (options) {
            if (options->FileName.empty()) options->FileName = fileName;
            task->FInputOptions = *options;
            ApplyInputOptions(*task, task->FInputOptions);
        } else {
            InitInputOptions(task->FInputOptions);
        }
        if (task->OpenInputFile(fileName)) {
            // Bound only after a successful open: a failed one is reported through the return
            // value and lastError_, not through the engine's events.
            BindTaskCallbacks(*task);
            std::lock_guard lock(lock_);
            return FTasks.Add(std::move(task));
        }
        error = task->FLastError;
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::lock_guard lock(lock_);
    lastError_ = error;
    return -1;
}

bool TCustomFFmpegEngine::SetOutputFile(int index, const std::string& fileName,
                                        TOutputOptions* options) {
    TFFmpeg* task;
    {
        std::lock_guard lock(lock_);
        // Only the lookup is locked. The pointer is used after the lock is gone, so the task has
        // to stay in the list until this call returns.
        task = &FTasks.Items(index);
    }
    std::string error;
    try {
        if (options) {
            if (options->FileName.empty()) options->FileName = fileName;
            task->FOutputOptions = *options;
            TOutputHookHandlers hooks;
            hooks.CustomHook = [this, task](TCustomFFmpeg*, TBgrBitmap* bitmap, int frameNumber,
                                            int64_t pts, bool& update, bool& stopHook) {
                DoCustomHook(task, bitmap, frameNumber, pts, update, stopHook);
            };
            hooks.BeforeHook = [this, task](TCustomFFmpeg*, int64_t pts, THookAction& action) {
                DoBeforeHook(task, pts, action);
            };
            ApplyOutputOptions(*task, task->FOutputOptions, hooks);
        } else {
            InitOutputOptions(task->FOutputOptions);
        }
        if (task->OpenOutputFile(fileName)) return true;
        error = task->FLastError;
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::lock_guard lock(lock_);
    lastError_ = error;
    return false;
}

void TCustomFFmpegEngine::StartTasks(int concurrency) {
    ClearLogList();
    std::lock_guard lock(lock_);
    ++batch_;
    FNextIndex = 0;
    FFinishedCount = 0;
    FConcurrency = concurrency;
    FPendingCount = FTasks.Count();
    // With 5 tasks and concurrency 2, two start and three stay pending. A concurrency of 0 or less
    // still passes once, setting the timer for one task. FPendingCount is tested again because a
    // failed start can use up pending tasks inside StartNext.
    for (int n = concurrency; FPendingCount > 0;) {
        StartNext();
        if (--n <= 0) break;
    }
}

void TCustomFFmpegEngine::StartNext() {
    std::lock_guard lock(lock_);
    if (FPendingCount <= 0) return;
    --FPendingCount;
    // Advance first: a start that fails reports its end at once, and that report starts the
    // next task from in here.
    const int index = FNextIndex++;
    if (FConcurrency <= 0) {
        std::weak_ptr<TCustomFFmpegEngine*> alive = alive_;
        const uint64_t batch = batch_;
        dispatcher_.PostDelayed(kStartDelayMs, [alive, index, batch] {
            if (auto engine = alive.lock()) (*engine)->TimerStart(index, batch);
        });
    } else {
        StartTask(index);
    }
}

// The lock is dropped before StartTask, which unlocks only once ahead of an unthreaded run; a
// level still held here would block other threads for the whole conversion.
void TCustomFFmpegEngine::TimerStart(int index, uint64_t batch) {
    {
        std::lock_guard lock(lock_);
        // A stop, a new batch or a cleared list since the timer was set cancels it.
        if (batch != batch_) return;
    }
    StartTask(index);
}

void TCustomFFmpegEngine::StartTask(int index) {
    std::unique_lock lock(lock_);
    if (index < 0 || index >= FTasks.Count()) return;
    TFFmpeg& task = FTasks.Items(index);
    task.FReportInterval = static_cast<int64_t>(progressInterval_) * 1000;
    task.SetVerbose(static_cast<int>(logLevel_) - 1);
    if (FConcurrency <= 0) {
        // Set before the run so that library lines logged on this thread are credited to this
        // task.
        task.FThreadID = std::this_thread::get_id();
        // The whole run happens here, on the UI thread; its events take the lock themselves.
        TFFmpeg* const started = &task;
        lock.unlock();
        started->StartConversion(false, threadPriority_);
        // Normally the termination report has unbound the thread already; a task that did
        // not run at all (it had ended before) must not keep the UI thread either.
        lock.lock();
        // Handlers may have removed the task during the run, so its pointer is compared with the
        // list and followed only when found.
        for (int i = 0; i < FTasks.Count(); ++i) {
            if (&FTasks.Items(i) == started) started->FThreadID = TThreadID{};
        }
        return;
    }
    StartOnWorker(task);
}

// Both callers hold the lock. The thread ID and the expected report are recorded before Resume, so
// the worker's log lines find their task and ReleaseTasks knows to wait for it.
void TCustomFFmpegEngine::StartOnWorker(TFFmpeg& task) {
    TFFmpegThread* thread = task.StartConversion(true, threadPriority_);
    if (thread) {
        task.FThreadID = thread->ThreadId();
        task.FTerminationExpected = true;
        thread->Resume();
    } else {
        task.FThreadID = TThreadID{};
    }
}

// Runs one task on a worker whatever FConcurrency is, outside the batch counters. The three flags
// together refuse a second run, and also a task that StopTasks has ended.
bool TCustomFFmpegEngine::RunTask(int index) {
    std::lock_guard lock(lock_);
    TFFmpeg& task = FTasks.Items(index);
    if (task.FStartedAlone || task.FTerminationExpected || task.FTerminationReported) {
        lastError_ = "The task has been started already";
        return false;
    }
    // Set before the start, because a start that fails calls DoTerminate at once, which must
    // already see that the task is not part of the batch.
    task.FStartedAlone = true;
    task.FReportInterval = static_cast<int64_t>(progressInterval_) * 1000;
    task.SetVerbose(static_cast<int>(logLevel_) - 1);
    StartOnWorker(task);  // a task that cannot start reports its end from in here
    return true;
}

void TCustomFFmpegEngine::StopTasks() {
    std::lock_guard lock(lock_);
    // Clearing the pending count first keeps the reports caused by the stops from starting further
    // tasks; the new batch number cancels timers already set.
    FPendingCount = 0;
    ++batch_;
    for (int i = 0; i < FTasks.Count(); ++i) {
        TFFmpeg& task = FTasks.Items(i);
        // Running tasks end on their worker; never-started ones report from a helper thread.
        if (!task.FTerminationReported) task.FTerminationExpected = true;
        task.Stop();
    }
}

void TCustomFFmpegEngine::PauseTasks() {
    std::lock_guard lock(lock_);
    for (int i = 0; i < FTasks.Count(); ++i) FTasks.Items(i).Pause();
}

void TCustomFFmpegEngine::ResumeTasks() {
    std::lock_guard lock(lock_);
    for (int i = 0; i < FTasks.Count(); ++i) FTasks.Items(i).Resume();
}

// The handler and index are copied under the lock but the call is made outside it, so a slow
// handler does not hold up other tasks. A removed task gets index -1, which suppresses the call
// and leaves the action as it came.
void TCustomFFmpegEngine::DoBeforeHook(TFFmpeg* task, int64_t pts, THookAction& action) {
    TBeforeHookEvent handler;
    int index;
    {
        std::lock_guard lock(lock_);
        handler = OnBeforeHook;
        index = Listed(task) ? task->FIndex : -1;
    }
    if (handler && index >= 0) handler(index, pts, action);
}

void TCustomFFmpegEngine::DoCustomHook(TFFmpeg* task, TBgrBitmap* bitmap, int frameNumber,
                                       int64_t pts, bool& update, bool& stopHook) {
    TCustomHookEvent handler;
    int index;
    {
        std::lock_guard lock(lock_);
        handler = OnCustomHook;
        index = Listed(task) ? task->FIndex : -1;
    }
    if (handler && index >= 0) handler(index, bitmap, frameNumber, pts, update, stopHook);
}

// Needs the lock. The bounds test protects the lookup, and the address test catches a removed task
// whose old index has passed to another.
bool TCustomFFmpegEngine::Listed(const TFFmpeg* task) const {
    return task->FIndex >= 0 && task->FIndex < FTasks.Count() &&
           &FTasks.Items(task->FIndex) == task;
}

// The handler runs with the lock held, so lines from different threads reach it one at a time.
void TCustomFFmpegEngine::DoLog(TFFmpeg* task, int level, const std::string& msg) {
    std::lock_guard lock(lock_);
    if (task && !Listed(task))
        return;  // removed from the list: its index may name another task now
    if (OnLog) OnLog(task ? task->FIndex : -1, LogLevelOf(level), msg);
}

void TCustomFFmpegEngine::DoProgress(TFFmpeg* task, ProgressFigures figures) {
    std::lock_guard lock(lock_);
    if (!OnProgress || !Listed(task)) return;
    figures.Index = task->FIndex;  // read under the lock: a removal moves it
    OnProgress(figures);
}

void TCustomFFmpegEngine::FireFinalTerminate() {
    if (OnTerminate) OnTerminate(-1, true, false, std::string());
    ClearLogList();
}

void TCustomFFmpegEngine::DoTerminate(TFFmpeg* task) {
    std::lock_guard lock(lock_);
    if (!task) {
        FireFinalTerminate();
        return;
    }
    // Recorded and announced even for a task no longer listed, since ReleaseTasks waits for this
    // flag on tasks it was handed.
    task->FTerminationReported = true;
    terminationReported_.notify_all();
    // A task removed from the list ends quietly: it is no longer part of any batch.
    if (!Listed(task)) return;
    if (OnTerminate)
        OnTerminate(task->FIndex, task->FFinished, task->FExceptionRaised, task->FErrorMessage);
    // Library lines logged later on this thread belong to no task.
    task->FThreadID = TThreadID{};
    if (task->FStartedAlone) return;  // not part of the batch of StartTasks
    // With 3 tasks and concurrency 2, one is pending after the start. The first end starts it, the
    // second finds nothing pending and a count of 2, and the third brings the count to 3 and fires
    // the final termination.
    ++FFinishedCount;
    if (FPendingCount > 0)
        StartNext();
    else if (FFinishedCount >= FTasks.Count())
        FireFinalTerminate();
}

void DeliverLog(TCustomFFmpegEngine& engine, TThreadID threadID, int level,
                const std::string& line) {
    // Held across both the lookup and DoLog, so the task found cannot be removed in between.
    std::lock_guard lock(engine.lock_);
    engine.DoLog(engine.FTasks.FindByThreadID(threadID), level, line);
}

}  // namespace vellasto

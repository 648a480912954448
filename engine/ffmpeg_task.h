// One conversion task of the engine and the list that owns the tasks.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "engine/option_records/option_records.h"
#include "transcoder/custom_ffmpeg.h"

namespace vellasto {

// Identifies the thread a task runs on; a default-constructed id means "none".
using TThreadID = std::thread::id;

class TFFmpeg : public TCustomFFmpeg {
public:
    TFFmpeg();
    // The worker may still be inside a callback that reads this task's members.
    ~TFFmpeg() override { WaitForWorker(); }

    int FIndex = -1;              // position in the engine's task list
    TThreadID FThreadID{};        // thread running the task
    TInputOptions FInputOptions;  // the records the task was given (kept, not read again)
    TOutputOptions FOutputOptions;

    // Kept by the engine under its lock: a termination report is on its way (the task runs
    // on a worker, or was stopped before it started), and it has arrived. A task is freed
    // only when no report is still on its way to it.
    bool FTerminationExpected = false;
    bool FTerminationReported = false;
    // Started by RunTask, on its own: its end neither starts another task nor ends a batch.
    bool FStartedAlone = false;
};

// An ordered list of tasks that owns them and keeps each task's FIndex equal to its position.
class TFFmpegList {
public:
    // Appends the task, sets its FIndex and returns it.
    int Add(std::unique_ptr<TFFmpeg> task);
    // Throws std::out_of_range ("List index out of bounds (%d)") outside 0..Count()-1.
    TFFmpeg& Items(int index) const;
    TFFmpeg& operator[](int index) const { return Items(index); }
    int Count() const { return static_cast<int>(tasks_.size()); }
    // Removes every task; the caller frees them (outside any lock their workers may need).
    std::vector<std::unique_ptr<TFFmpeg>> TakeAll();
    // Removes task `index` and renumbers the tasks behind it; returns it for the caller to free.
    std::unique_ptr<TFFmpeg> Take(int index);
    // Frees every task.
    void Clear() { TakeAll(); }
    // Frees task `index` and renumbers the tasks behind it.
    void Delete(int index) { Take(index); }
    // The first task in list order running on `id`, or nullptr.
    TFFmpeg* FindByThreadID(TThreadID id) const;

private:
    std::vector<std::unique_ptr<TFFmpeg>> tasks_;
};

}  // namespace vellasto

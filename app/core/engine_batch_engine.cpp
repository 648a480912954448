/*
 * Adapts the engine's position-based tasks and events to task numbers that survive removals. Two
 * maps, filled in AddInputFile and emptied along with the tasks, link each number to its task's
 * address. Calls go from number to position; events go from position to number and on to the
 * relay. The maps have a lock of their own because the events read them too, and it is not held
 * across a call into the engine.
 */
#include "app/core/engine_batch_engine.h"

#include <exception>
#include <stdexcept>

namespace vellasto {

EngineBatchEngine::EngineBatchEngine(TFFmpegEngine& engine) : engine_(engine) {
    engine_.OnProgress = [this](ProgressFigures figures) {
        figures.Index = NumberAt(figures.Index);
        if (figures.Index >= 0) relay_.Progress(figures);
    };
    // An ending at a position without a number is dropped, while a negative position is passed on
    // as -1, so the receiver can tell it from the ending of a known task.
    engine_.OnTerminate = [this](int index, bool finished, bool exception,
                                 const std::string& message) {
        const int number = index < 0 ? -1 : NumberAt(index);
        if (index >= 0 && number < 0) return;
        relay_.Terminate(number, finished, exception, message);
    };
    engine_.OnLog = [this](int index, TLogLevel level, const std::string& message) {
        // A line whose task has no number is still delivered, as -1.
        const int number = index < 0 ? -1 : NumberAt(index);
        relay_.Log(number, static_cast<int>(level), message);
    };
}

EngineBatchEngine::~EngineBatchEngine() {
    // Tasks still running would call into this object.
    engine_.ClearTasks();
    engine_.OnProgress = nullptr;
    engine_.OnTerminate = nullptr;
    engine_.OnLog = nullptr;
}

void EngineBatchEngine::SetEvents(BatchEngineEvents* events) {
    relay_.Set(events);
}

int EngineBatchEngine::NumberAt(int position) {
    const TFFmpeg* task = nullptr;
    try {
        task = &engine_.Tasks().Items(position);
    } catch (const std::out_of_range&) {
        return -1;
    }
    // The task's address is fetched before this lock is taken. Events arrive here with the
    // engine's lock held, so a caller that took the two locks the other way round could deadlock
    // with them.
    std::lock_guard lock(numbersLock_);
    const auto it = numbers_.find(task);
    return it == numbers_.end() ? -1 : it->second;
}

int EngineBatchEngine::PositionOf(int number) {
    const TFFmpeg* task = nullptr;
    {
        std::lock_guard lock(numbersLock_);
        const auto it = tasks_.find(number);
        if (it == tasks_.end())
            throw std::out_of_range("List index out of bounds (" + std::to_string(number) + ")");
        task = it->second;
    }
    return task->FIndex;
}

void EngineBatchEngine::ClearTasks() {
    engine_.ClearTasks();
    std::lock_guard lock(numbersLock_);
    numbers_.clear();
    tasks_.clear();
    // Numbering starts again at 0, so numbers handed out earlier must not be used after this.
    nextNumber_ = 0;
}

int EngineBatchEngine::AddInputFile(const std::string& fileName, TInputOptions& options) {
    lastError_.clear();
    try {
        const int position = engine_.AddInputFile(fileName, &options);
        if (position < 0) return -1;
        const TFFmpeg* task = &engine_.Tasks().Items(position);
        std::lock_guard lock(numbersLock_);
        // With tasks 0, 1 and 2, removing 1 moves the last task to position 1, yet it keeps number
        // 2.
        const int number = nextNumber_++;
        numbers_[task] = number;
        tasks_[number] = task;
        return number;
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return -1;
    }
}

bool EngineBatchEngine::SetOutputFile(int index, const std::string& fileName,
                                      TOutputOptions& options) {
    lastError_.clear();
    try {
        return engine_.SetOutputFile(PositionOf(index), fileName, &options);
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return false;
    }
}

void EngineBatchEngine::RemoveTask(int index) {
    const int position = PositionOf(index);
    // Removed from the engine first: once it is out of the list no event names it any more.
    engine_.RemoveTask(position);
    std::lock_guard lock(numbersLock_);
    // The entry is there, as PositionOf has already thrown for an unknown number.
    const auto it = tasks_.find(index);
    numbers_.erase(it->second);
    tasks_.erase(it);
}

bool EngineBatchEngine::StartTasks(int concurrency) {
    try {
        engine_.StartTasks(concurrency);
        return true;
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return false;
    }
}

bool EngineBatchEngine::RunTask(int index) {
    lastError_.clear();
    try {
        return engine_.RunTask(PositionOf(index));
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return false;
    }
}

// A text caught in this class takes precedence over the engine's own.
std::string EngineBatchEngine::LastError() const {
    return lastError_.empty() ? engine_.LastError() : lastError_;
}

}  // namespace vellasto

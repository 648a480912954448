// The engine operations and events the batch driver uses. EngineBatchEngine adapts the real
// engine component; tests may put a scripted engine in its place.
#pragma once

#include <string>

#include "app/core/batch_view.h"
#include "app/core/file_list.h"
#include "engine/option_records/option_records.h"

namespace vellasto {

// Receives the engine's events on the engine's threads, one call at a time.
class BatchEngineEvents {
public:
    virtual ~BatchEngineEvents() = default;
    virtual void EngineProgress(const ProgressFigures& figures) = 0;
    virtual void EngineTerminate(int index, bool finished, bool exception,
                                 const std::string& message) = 0;
    // A log line of task `index` (-1 when no task); level as the engine's TLogLevel ordinal.
    virtual void EngineLog(int /*index*/, int /*level*/, const std::string& /*message*/) {}
};

// Tasks are known by the number AddInputFile returns. Unlike the engine component's list
// positions, a task keeps its number when another task is removed, until ClearTasks (after
// which numbering starts again at 0), so events queued before a removal still name the right
// task.
class BatchEngine {
public:
    virtual ~BatchEngine() = default;
    // Events go to `events` from now on; nullptr stops them. When this returns, no call to
    // the previous receiver is running or will start.
    virtual void SetEvents(BatchEngineEvents* events) = 0;
    // Removes every task; a running task is stopped and has reported its end when this
    // returns.
    virtual void ClearTasks() = 0;
    // Returns the task index, or -1 with the reason in LastError().
    virtual int AddInputFile(const std::string& fileName, TInputOptions& options) = 0;
    virtual bool SetOutputFile(int index, const std::string& fileName, TOutputOptions& options) = 0;
    virtual void RemoveTask(int index) = 0;
    // Starts the tasks, `concurrency` at a time; false when starting failed.
    virtual bool StartTasks(int concurrency) = 0;
    // Starts task `index` now on a worker of its own, outside the batch of StartTasks; its
    // EngineTerminate follows, and no EngineTerminate(-1) is raised for it. False, with the
    // reason in LastError(), when it could not be started. Only the queued way of the
    // driver (several at once, or starting at once) calls it.
    virtual bool RunTask(int /*index*/) { return false; }
    virtual void StopTasks() = 0;
    virtual void PauseTasks() = 0;
    virtual void ResumeTasks() = 0;
    virtual std::string LastError() const = 0;
};

// The chosen output format as the driver reads it for every row.
class OutputFormatChoice {
public:
    virtual ~OutputFormatChoice() = default;
    // Extension of the chosen format, upper case, without the dot ("MP4").
    virtual std::string OutputExt() const = 0;
    // The FrameRate text for the current frame-rate selection.
    virtual std::string ReadFrameRate() const = 0;
    // Fills the format's fields of the record for a row whose source picture is `source`;
    // throws on a setting it cannot read.
    virtual void ApplyFormatOptions(TOutputOptions& options, const SourcePicture& source) const = 0;
    // Item index of the aspect-ratio choice: 0 "Original", 1 "4:3", 2 "16:9".
    virtual int AspectRatioIndex() const = 0;
    // Whether the chosen format is one of today's formats (after the catalogue): those read
    // .rmvb files with their own timestamps instead of through the fixed-rate wrapper script,
    // and at the "100%" volume position leave the samples exactly as decoded.
    virtual bool IsModernFormat() const { return false; }
};

}  // namespace vellasto

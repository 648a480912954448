// Event types of the engine component. Every event names its task by its index in the
// engine's task list; -1 stands for "no task" (library lines from other threads, and the
// final termination of a batch).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/progress_figures.h"
#include "transcoder/custom_ffmpeg.h"  // THookAction, TConvertPriority, TBgrBitmap

namespace vellasto {

// Severity of a log line. A transcoder or library level n arrives as the level with
// ordinal n + 1 (below 0: llQuiet, 3 and above: llAll); a task's run-ending error arrives
// as llQuiet, its information lines as llInfo.
enum TLogLevel { llQuiet, llError, llInfo, llDebug, llAll };

// Asked before the frame hooks act on a frame of task AIndex (only when its output record
// set BeforeHook); AHookAction comes in as the task's current choice.
using TBeforeHookEvent = std::function<void(int AIndex, int64_t APTS, THookAction& AHookAction)>;

// Every video frame of task AIndex as a 24-bit bitmap (only when its output record set
// CustomHook). Set AUpdate to have the bitmap written back into the frame, AStopHook to stop
// calling the hook for this task.
using TCustomHookEvent = std::function<void(int AIndex, TBgrBitmap* ABitmap, int AFrameNumber,
                                            int64_t APTS, bool& AUpdate, bool& AStopHook)>;

// A whole log line: a task's own line, or a library line attributed to the task running on
// the thread that logged it (-1 when none).
using TLogEvent = std::function<void(int AIndex, TLogLevel ALogLevel, const std::string& AMsg)>;

// Progress of a running task, at most once per ProgressInterval and once more at its end;
// AFigures.Index is the task's index.
using TProgressEvent = std::function<void(const ProgressFigures& AFigures)>;

// Once per task when it ends (AFinished: reached its normal end; AException: ended with an
// error, AMessage its text), then once with AIndex -1, AFinished true, when the batch is over.
using TTerminateEvent =
    std::function<void(int AIndex, bool AFinished, bool AException, const std::string& AMessage)>;

}  // namespace vellasto

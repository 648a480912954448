// The batch driver: turns the checked rows of the file list into conversions, one row at a
// time (or, for the command line's --jobs N, all rows at once with N running together), and
// shows their progress and outcome. Every method runs on the UI thread. The engine's events
// arrive on its worker threads; the driver queues them to the UI thread through the
// dispatcher and applies each as one unit, in arrival order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/batch_engine.h"
#include "app/core/batch_view.h"
#include "app/core/file_list.h"
#include "engine/ui_dispatcher.h"

namespace vellasto {

// Messages of the driver, as the user sees them.
inline constexpr const char* kMsgAddFiles = "Please Add Files To Convert!";
inline constexpr const char* kMsgAllCompleted = "All Conversions Completed";
inline constexpr const char* kMsgStopAll = "Stop all conversions?";
inline constexpr const char* kMsgSelectFolder = "Please select an output folder!";
inline constexpr const char* kMsgChooseFolderHeadline = "Choose the required output folder below :";
inline constexpr int kTimerConvertAgainInterval = 200;      // ms
inline constexpr int32_t kUnknownDurationLimit = 36000000;  // ten hours, in ms

// "The output folder "<folder>"\n\rdoes not exist or has been deleted!\n\rPlease choose ..."
std::string MissingOutputFolderMessage(const std::string& folder);

class BatchDriver {
public:
    BatchDriver(FileList& list, BatchEngine& engine, const OutputFormatChoice& format,
                BatchView& view, UiDispatcher& dispatcher);
    ~BatchDriver();
    BatchDriver(const BatchDriver&) = delete;
    BatchDriver& operator=(const BatchDriver&) = delete;

    // Settings the driver reads for every row.
    void SetOutputFolder(const std::string& folder) { outputFolder_ = folder; }
    const std::string& OutputFolder() const { return outputFolder_; }
    void SetOverwrite(bool overwrite) { overwrite_ = overwrite; }
    bool Overwrite() const { return overwrite_; }
    void SetOutputVolume(int32_t volume) { outputVolume_ = volume; }
    int32_t OutputVolume() const { return outputVolume_; }
    // Conversions at once. 1 (the window's way): one row at a time, the next started by the
    // timer. N > 1: every checked row becomes a task and the engine runs N at a time.
    void SetConcurrency(int concurrency) { concurrency_ = concurrency < 1 ? 1 : concurrency; }
    int Concurrency() const { return concurrency_; }
    // Folder of the program (for the plug-in line of wrapper scripts), with a trailing "/".
    void SetProgramFolder(const std::string& folder) { programFolder_ = folder; }
    // Folder of the wrapper scripts, with a trailing "/" (ScriptFolder() by default).
    void SetScriptFolder(const std::string& folder) { scriptFolder_ = folder; }
    const std::string& ScriptFolderPath() const { return scriptFolder_; }

    // Handlers.
    void ButtonConvertClick();
    void ButtonStopConvertClick();
    void ButtonStopSmallClick() { ButtonStopConvertClick(); }
    bool CheckOutputFolder();
    void ChooseOutputFolder();
    // False while converting; otherwise stops the engine's events and tasks.
    bool FormCloseQuery();

    // ClearTasks on the engine (adding or clearing files); events of the removed tasks still
    // queued are dropped.
    void ClearTasks();

    // The driver step and the engine event handlers, public for the front ends' tests.
    void ConvertNextItem();
    void EngineProgress(const ProgressFigures& figures);
    void EngineTerminate(int index, bool finished, bool exception, const std::string& message);
    void TimerConvertAgainTimer();

    // Output naming: the path for a row's input with `extension` (".mp4"). Overwriting
    // replaces files from before the batch, never an input of the list nor an output named
    // earlier in the batch. ResetOutputNames starts a new batch's naming.
    void ResetOutputNames();
    std::string OutputPathFor(const std::string& inputPath, const std::string& extension);

    // State.
    bool Converting() const { return converting_; }
    bool StopRequested() const { return stopRequested_; }
    bool BatchFinished() const { return batchFinished_; }
    bool LastItemReached() const { return lastItemReached_; }
    int CurrentRow() const { return currentRow_; }
    bool TimerEnabled() const { return timerEnabled_; }
    // A batch has been started and has not yet ended (timer running or a task still ending).
    bool BatchActive() const { return timerEnabled_ || converting_; }
    // Tasks were started and the engine has not yet reported the end of the last one.
    bool TasksRunning() const { return tasksRunning_; }

private:
    class EventQueue;
    struct Anchor;

    void ConvertNextItemOneByOne();
    void ConvertAllItemsAtOnce();
    // Steps 8 to 17 for one row: returns the task index, or -1 after marking the row failed
    // (`addFailed` tells that the engine could not open the input). A task added for a row
    // that fails afterwards is removed, so it never starts.
    int PrepareRow(int row, const std::string& outputExtension, bool* addFailed);
    void FailRow(int row, const std::string& reason);
    void FinishRow(int row, const std::string& status, const std::string& reason);
    int RowOfTask(int index) const;

    void ClearEngineTasks();
    void SetTimerEnabled(bool enabled);
    void ScheduleTick();

    FileList& list_;
    BatchEngine& engine_;
    const OutputFormatChoice& format_;
    BatchView& view_;
    UiDispatcher& dispatcher_;
    std::shared_ptr<Anchor> anchor_;
    std::unique_ptr<EventQueue> events_;

    std::string outputFolder_;
    bool overwrite_ = false;
    int32_t outputVolume_ = 255;
    int concurrency_ = 1;
    std::string programFolder_;
    std::string scriptFolder_;

    bool converting_ = false;
    bool stopRequested_ = false;
    int currentRow_ = -1;
    bool lastItemReached_ = false;
    bool batchFinished_ = false;
    int timerTicks_ = 0;
    bool timerEnabled_ = false;
    bool tasksRunning_ = false;
    uint64_t timerGeneration_ = 0;

    // Raised after every ClearTasks: events of tasks cleared before carry an older value and
    // are dropped, so a task of a stopped batch never marks a row of the next one.
    std::atomic<uint64_t> epoch_{0};
    // Rows of the engine's tasks, by task index (all-at-once mode).
    std::vector<int> taskRows_;
    std::vector<int> taskPercent_;
    // Outputs named in this batch, and the inputs of the list: overwriting never hits them.
    std::set<std::string> claimedOutputs_;
    std::set<std::pair<uint64_t, uint64_t>> inputFiles_;

    friend class EventQueue;
};

}  // namespace vellasto

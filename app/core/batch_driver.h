// The batch driver: turns the checked rows of the file list into conversions, one row at a
// time (or, for the command line's --jobs N, all rows at once with N running together), and
// shows their progress and outcome. Every method runs on the UI thread. The engine's events
// arrive on its worker threads; the driver queues them to the UI thread through the
// dispatcher and applies each as one unit, in arrival order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/batch_engine.h"
#include "app/core/batch_overview.h"
#include "app/core/batch_phase.h"
#include "app/core/batch_view.h"
#include "app/core/file_list.h"
#include "app/core/output_writer.h"
#include "app/core/program_script_folder.h"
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
    // timer. N > 1: the checked rows wait in a queue, and a row's task is created and
    // started only when one of the N running tasks has ended (see SetStartAtOnce).
    void SetConcurrency(int concurrency) { concurrency_ = concurrency < 1 ? 1 : concurrency; }
    int Concurrency() const { return concurrency_; }
    // With one conversion at a time: start the next row the moment a task ends and end the
    // batch when the last one ends, as N > 1 always does, instead of on the timer's second
    // idle tick (the command line has no use for the pause).
    void SetStartAtOnce(bool atOnce) { startAtOnce_ = atOnce; }
    // Turns on skipping: a queued row whose complete output is already there is not
    // converted but marked "Skip", so that a batch run again converts only what is missing.
    // Every output this driver writes carries a completion record (output_record.h); the
    // names the row could have (the name, and with overwriting off name-1, name-2, ... up to
    // the first free one) are judged by it: recorded complete for this input (same path,
    // size, time), format and settings: skipped; recorded partial: converted again into that
    // name, replacing it; recorded for another input: passed over. A file without a record
    // (written by an older version, or not by us) is judged by `check`, which tells whether
    // the file at `output` is a complete conversion of row `row`; one it rejects is left
    // alone and the row converted under a new name. The row's reason says which it was.
    using CompleteOutputCheck = std::function<bool(int row, const std::string& output)>;
    void SetSkipExisting(CompleteOutputCheck check) { completeOutput_ = std::move(check); }
    // Where each input's output goes: a folder below the output folder ("" for the output
    // folder itself; relative, without ".." parts) and the name before the extension. By
    // default every output goes into the output folder under its input's name. A folder
    // that is missing is made (with its parents) when the row starts; one that cannot be
    // made fails that row alone.
    struct OutputPlace {
        std::string Subfolder;
        std::string Stem;
    };
    using OutputPlacement = std::function<OutputPlace(const std::string& inputPath)>;
    void SetOutputPlacement(OutputPlacement placement) { placement_ = std::move(placement); }
    // Folder of the program (for the plug-in line of wrapper scripts), with a trailing "/".
    void SetProgramFolder(const std::string& folder) { programFolder_ = folder; }
    // Folder of the wrapper scripts, with a trailing "/". By default a folder of this
    // driver's own inside the per-user ScriptFolder(), made when the first script is
    // written and removed with the driver; empty until then.
    void SetScriptFolder(const std::string& folder) { scriptFolder_ = folder; }
    const std::string& ScriptFolderPath() const { return scriptFolder_; }

    // Handlers.
    void ButtonConvertClick();
    // Pausing holds the running conversions and starts no further row until ResumeBatch;
    // a row that ends meanwhile is counted, and a batch whose last row ends while paused
    // ends as usual. Nothing while no batch runs.
    void PauseBatch();
    void ResumeBatch();
    bool Paused() const { return paused_ && BatchActive(); }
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
    // `preparingRow`: the row whose input was being opened when a line of no task came.
    void EngineLog(int index, int level, const std::string& message, int preparingRow = -1);
    void TimerConvertAgainTimer();

    // Output naming: the path for a row's input with `extension` (".mp4"). Without
    // overwriting, the first free name of name, name-1, ...; overwriting takes the first
    // name not named earlier in the batch and not an input of the list, whether a file has
    // it or not. A name too long for the folder has its stem cut to fit. The conversion
    // writes a temporary file (output_writer.h) that takes this name when it is complete;
    // without overwriting, a name another program took meanwhile makes it take the next.
    // ResetOutputNames starts a new batch's naming.
    void ResetOutputNames();
    std::string OutputPathFor(const std::string& inputPath, const std::string& extension) {
        return OutputNameFor(inputPath, extension).Path();
    }

    // State (batch_phase.h tells the phases and what moves the batch between them).
    BatchPhase Phase() const { return phase_; }
    // A row's task is being made or runs (one at a time), or a queued batch runs.
    bool Converting() const {
        return phase_ == BatchPhase::Converting || phase_ == BatchPhase::LastRow ||
               phase_ == BatchPhase::Queue;
    }
    bool StopRequested() const { return phase_ == BatchPhase::Stopped; }
    // No further row starts: the last one has started, or the batch has ended or stopped.
    bool BatchFinished() const {
        return phase_ == BatchPhase::LastRow || phase_ == BatchPhase::Ending ||
               phase_ == BatchPhase::Finished || phase_ == BatchPhase::Stopped;
    }
    bool LastItemReached() const {
        return phase_ == BatchPhase::LastRow || phase_ == BatchPhase::Ending ||
               phase_ == BatchPhase::Finished;
    }
    int CurrentRow() const { return currentRow_; }
    // The timer carries a one-at-a-time batch from row to row.
    bool TimerEnabled() const {
        return phase_ == BatchPhase::Converting || phase_ == BatchPhase::Waiting ||
               phase_ == BatchPhase::LastRow || phase_ == BatchPhase::Ending;
    }
    // A batch has been started and has not yet ended (timer running or a task still ending).
    bool BatchActive() const {
        return phase_ != BatchPhase::Idle && phase_ != BatchPhase::Finished &&
               phase_ != BatchPhase::Stopped;
    }
    // Tasks were started and the engine has not yet reported the end of the last one.
    bool TasksRunning() const { return !running_.empty(); }
    // The outcomes of the rows of the current or last batch.
    const BatchTally& Tally() const { return tally_; }
    // Where the current or last batch stands.
    BatchPosition Position() const;

private:
    class EventQueue;
    struct Anchor;

    void ConvertNextItemOneByOne();
    // A pause ends with its batch (stopped or not) so that the engine is not left paused.
    void EndPause();
    // The queued way (N > 1 or SetStartAtOnce): rows wait in queue_, and each task is
    // created, started, and freed after its end, while at most N run.
    bool Queued() const { return concurrency_ > 1 || startAtOnce_; }
    void StartQueuedBatch();
    void StartQueuedRows();
    void QueuedTaskEnded(int task);
    int QueuedPercent() const;
    // Removes the task from the engine and deletes its wrapper script.
    void ReleaseTask(int task);
    // Steps 8 to 17 for one row: returns the task index, or -1 after marking the row failed
    // (`addFailed` tells that the engine could not open the input). A task added for a row
    // that fails afterwards is removed, so it never starts.
    // `replace`: the name the row's output is to replace (its recorded partial output).
    int PrepareRow(int row, const std::string& outputExtension, bool* addFailed,
                   const OutputName* replace = nullptr, const std::string& note = "");
    int PrepareRowTask(int row, const std::string& outputExtension, bool* addFailed,
                       const OutputName* replace, const std::string& note);
    void FailRow(int row, const std::string& reason);
    OutputName OutputNameFor(const std::string& inputPath, const std::string& extension);
    // The first name an input's output could have (number 0), placed as SetOutputPlacement says.
    OutputName BaseOutputName(const std::string& inputPath, const std::string& extension) const;
    // Makes the folder of an output below the output folder when it is missing, and clears
    // it of dead temporary files; throws with the reason when it cannot be made.
    void PrepareOutputSubfolder(const std::string& folder);
    // What --skip-existing finds under a row's names.
    struct Existing {
        enum Kind { None, Skip, Replace } Found = None;
        OutputName Name;
        std::string Note;  // for the row's reason
    };
    Existing FindExistingOutput(int row, const std::string& extension);
    // The completion record a conversion of `row` would get; false when its settings cannot
    // be read.
    bool RowRecord(int row, OutputRecord* record);
    // Moves a task's temporary file to its final name (or removes it) when the task ended;
    // returns the reason when a completed conversion could not be finished.
    std::string FinishOutput(int task, bool keep, bool complete);
    void FinishRow(int row, const std::string& status, const std::string& reason);
    int RowOfTask(int index) const;

    void ClearEngineTasks();
    // The folder for the next script; false with the reason in `error`.
    bool PrepareScripts(std::string* error);
    void DeleteOldScripts();
    // The timer runs from a one-at-a-time batch's start until it ends or stops.
    void StartTimer();
    void StopTimer();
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
    std::unique_ptr<ProgramScriptFolder> ownScriptFolder_;

    BatchPhase phase_ = BatchPhase::Idle;
    // Held by the user: no row starts until ResumeBatch. Ends with the batch.
    bool paused_ = false;
    BatchTally tally_;
    int currentRow_ = -1;
    int timerTicks_ = 0;
    // Raised whenever the timer starts or stops: ticks posted before do nothing.
    uint64_t timerGeneration_ = 0;

    // Raised after every ClearTasks: events of tasks cleared before carry an older value and
    // are dropped, so a task of a stopped batch never marks a row of the next one.
    std::atomic<uint64_t> epoch_{0};
    // The queued way: checked rows in order, the next to start and rows ended. Both ways: the
    // started tasks with their row and last percentage, until the engine has reported their
    // end (one at a time: the end of its batch).
    struct RunningRow {
        int Row = -1;
        int Percent = 0;
        double Fraction = 0.0;  // of the row's output duration
    };
    bool startAtOnce_ = false;
    int batchFiles_ = 0;  // checked rows when the batch started
    CompleteOutputCheck completeOutput_;
    OutputPlacement placement_;
    // Folders below the output folder already prepared in this batch.
    std::set<std::string> preparedFolders_;
    std::string queuedExtension_;
    std::vector<int> queue_;
    size_t nextQueued_ = 0;
    int rowsEnded_ = 0;
    std::map<int, RunningRow> running_;
    // Wrapper scripts of live tasks, deleted with the task.
    std::map<int, std::string> taskScripts_;
    // Outputs named in this batch, and the inputs of the list: overwriting never hits them.
    std::set<std::string> claimedOutputs_;
    std::set<std::pair<uint64_t, uint64_t>> inputFiles_;
    // The temporary output of every task with an output, until the task ends.
    struct PendingRow {
        int Row = -1;
        std::unique_ptr<PendingOutput> Output;
        OutputRecord Record;
        bool Replace = false;
        std::string Note;
    };
    std::map<int, PendingRow> pending_;

    friend class EventQueue;
};

}  // namespace vellasto

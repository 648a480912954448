#include "app/core/batch_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/core/file_names.h"
#include "app/core/list_texts.h"
#include "app/core/option_record_text.h"
#include "app/core/row_output_options.h"
#include "app/core/wrapper_script.h"

namespace vellasto {

std::string MissingOutputFolderMessage(const std::string& folder) {
    return "The output folder \"" + folder + "\"\n\rdoes not exist or has been deleted!\n\r" +
           "Please choose a new output folder.";
}

// Posted work finds the driver through this; the driver clears it when it goes away.
struct BatchDriver::Anchor {
    BatchDriver* driver = nullptr;
};

// Copies each engine event, with the epoch it was raised in, to the UI thread.
class BatchDriver::EventQueue : public BatchEngineEvents {
public:
    EventQueue(std::shared_ptr<Anchor> anchor, std::atomic<uint64_t>& epoch,
               UiDispatcher& dispatcher)
        : anchor_(std::move(anchor)), epoch_(epoch), dispatcher_(dispatcher) {}

    void EngineProgress(const ProgressFigures& figures) override {
        const uint64_t epoch = epoch_.load();
        dispatcher_.PostDelayed(0, [anchor = anchor_, epoch, figures] {
            if (anchor->driver && anchor->driver->epoch_.load() == epoch)
                anchor->driver->EngineProgress(figures);
        });
    }

    void EngineTerminate(int index, bool finished, bool exception,
                         const std::string& message) override {
        const uint64_t epoch = epoch_.load();
        dispatcher_.PostDelayed(0, [anchor = anchor_, epoch, index, finished, exception, message] {
            if (anchor->driver && anchor->driver->epoch_.load() == epoch)
                anchor->driver->EngineTerminate(index, finished, exception, message);
        });
    }

    void EngineLog(int index, int level, const std::string& message) override {
        const uint64_t epoch = epoch_.load();
        // A line of no task logged on the UI thread while a row is being prepared (the input
        // being opened) belongs to that row.
        const int preparing =
            index < 0 && std::this_thread::get_id() == uiThread_ ? preparingRow_.load() : -1;
        dispatcher_.PostDelayed(0, [anchor = anchor_, epoch, index, level, message, preparing] {
            if (anchor->driver && anchor->driver->epoch_.load() == epoch)
                anchor->driver->EngineLog(index, level, message, preparing);
        });
    }

    // Set on the UI thread only.
    std::atomic<int> preparingRow_{-1};

private:
    const std::thread::id uiThread_ = std::this_thread::get_id();
    std::shared_ptr<Anchor> anchor_;
    std::atomic<uint64_t>& epoch_;
    UiDispatcher& dispatcher_;
};

BatchDriver::BatchDriver(FileList& list, BatchEngine& engine, const OutputFormatChoice& format,
                         BatchView& view, UiDispatcher& dispatcher)
    : list_(list),
      engine_(engine),
      format_(format),
      view_(view),
      dispatcher_(dispatcher),
      anchor_(std::make_shared<Anchor>()),
      programFolder_(ExecutableFolder()) {
    anchor_->driver = this;
    events_ = std::make_unique<EventQueue>(anchor_, epoch_, dispatcher_);
    engine_.SetEvents(events_.get());
}

BatchDriver::~BatchDriver() {
    engine_.SetEvents(nullptr);
    anchor_->driver = nullptr;
}

bool BatchDriver::PrepareScripts(std::string* error) {
    if (!scriptFolder_.empty()) {
        PrepareScriptFolder(scriptFolder_, error);  // a failure shows when saving
        return true;
    }
    const std::string userFolder = ScriptFolder();
    if (!PrepareScriptFolder(userFolder, error)) return false;
    ownScriptFolder_ = ProgramScriptFolder::Create(userFolder, error);
    if (!ownScriptFolder_) return false;
    scriptFolder_ = ownScriptFolder_->Path();
    return true;
}

void BatchDriver::DeleteOldScripts() {
    // Only ever this driver's own folder: another program's scripts are in use.
    if (!scriptFolder_.empty()) DeleteMatchingFiles(scriptFolder_, kScriptMask);
}

void BatchDriver::ClearTasks() {
    ClearEngineTasks();
}

void BatchDriver::ClearEngineTasks() {
    engine_.ClearTasks();
    // Tasks whose end was not handled yet have stopped: what they wrote is kept as partial.
    while (!pending_.empty()) FinishOutput(pending_.begin()->first, true, false);
    ++epoch_;
    running_.clear();
    for (const auto& [task, script] : taskScripts_) unlink(script.c_str());
    taskScripts_.clear();
}

void BatchDriver::StartTimer() {
    ++timerGeneration_;
    ScheduleTick();
}

void BatchDriver::StopTimer() {
    ++timerGeneration_;
}

void BatchDriver::ScheduleTick() {
    dispatcher_.PostDelayed(kTimerConvertAgainInterval,
                            [anchor = anchor_, generation = timerGeneration_] {
                                BatchDriver* driver = anchor->driver;
                                if (!driver || driver->timerGeneration_ != generation) return;
                                driver->ScheduleTick();
                                driver->TimerConvertAgainTimer();
                            });
}

bool BatchDriver::CheckOutputFolder() {
    if (outputFolder_.empty()) {
        view_.ShowInformation(kMsgSelectFolder);
        ChooseOutputFolder();
        return false;
    }
    // The folder the outputs are built in, exactly: a name may end with a blank.
    if (!DirectoryExists(outputFolder_)) {
        view_.ShowInformation(MissingOutputFolderMessage(outputFolder_));
        ChooseOutputFolder();
        return false;
    }
    return true;
}

void BatchDriver::ChooseOutputFolder() {
    if (Converting()) return;
    if (auto folder = view_.BrowseForFolder(kMsgChooseFolderHeadline)) outputFolder_ = *folder;
}

void BatchDriver::ButtonConvertClick() {
    view_.StopPreview();
    if (list_.AddFilesBusy()) return;
    // The rows to convert lose what an earlier batch showed; the others keep their outcome.
    for (int row = 0; row < list_.Count(); ++row) {
        if (!list_.Row(row).Checked) continue;
        list_.SetText(row, lcProgress, "");
        list_.SetText(row, lcFrames, "");
        list_.SetFailReason(row, "");
    }
    if (list_.Count() == 0) {
        view_.ShowInformation(kMsgAddFiles);
        return;
    }
    if (!CheckOutputFolder()) return;
    RemoveDeadTemporaries(outputFolder_);
    phase_ = Queued() ? BatchPhase::Queue : BatchPhase::Converting;
    tally_ = {};
    EndPause();
    batchFiles_ = 0;
    for (int row = 0; row < list_.Count(); ++row) batchFiles_ += list_.Row(row).Checked ? 1 : 0;
    // Queued rows start from the events of the tasks before them, not from the timer.
    if (Queued())
        StopTimer();
    else
        StartTimer();
    view_.DisableControls();
    ClearEngineTasks();
    currentRow_ = -1;
    timerTicks_ = 0;
    ResetOutputNames();
    ConvertNextItem();
}

void BatchDriver::ResetOutputNames() {
    claimedOutputs_.clear();
    preparedFolders_.clear();
    inputFiles_.clear();
    for (int row = 0; row < list_.Count(); ++row) {
        struct stat info {};
        if (stat(list_.Row(row).Caption.c_str(), &info) == 0)
            inputFiles_.emplace(static_cast<uint64_t>(info.st_dev),
                                static_cast<uint64_t>(info.st_ino));
    }
}

void BatchDriver::ConvertNextItem() {
    if (Queued())
        StartQueuedBatch();
    else
        ConvertNextItemOneByOne();
}

namespace {

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

void BatchDriver::ConvertNextItemOneByOne() {
    // 1 to 4.
    engine_.StopTasks();
    ClearEngineTasks();
    view_.SetProgressBar(0);
    DeleteOldScripts();
    const std::string extension = "." + LowerCase(format_.OutputExt());
    ClearEngineTasks();

    // 5 to 7. Rows removed meanwhile can leave nothing to choose: that ends the batch too.
    const int lastRow = list_.Count() - 1;
    ++currentRow_;
    while (currentRow_ < lastRow && !list_.Row(currentRow_).Checked) ++currentRow_;
    const bool lastItem = currentRow_ >= lastRow;
    const bool haveRow = currentRow_ <= lastRow && list_.Row(currentRow_).Checked;

    // Where the batch goes once the tasks are started: to the row's end, or, without a task
    // to run, to the next tick.
    BatchPhase next = lastItem ? BatchPhase::LastRow : BatchPhase::Converting;
    int task = -1;
    if (!haveRow) {
        next = BatchPhase::Ending;
    } else {
        bool addFailed = false;
        task = PrepareRow(currentRow_, extension, &addFailed);
        if (addFailed) {
            // 12: the engine could not open the input.
            if (lastItem) {
                StopTimer();
                view_.ShowBatchSummary(tally_);
                engine_.StopTasks();
                view_.SetProgressBar(0);
                view_.EnableControls();
                phase_ = BatchPhase::Finished;
                view_.BatchEnded(false);
            } else {
                timerTicks_ = 0;
                phase_ = BatchPhase::Waiting;
            }
            return;
        }
        if (task < 0) {
            // 16/17: the row failed after its task was added; the task is gone already.
            timerTicks_ = 0;
            next = lastItem ? BatchPhase::Ending : BatchPhase::Waiting;
        }
    }

    // 18, 19.
    if (!engine_.StartTasks(1)) {
        engine_.StopTasks();
        view_.EnableControls();
    } else if (task >= 0) {
        running_[task] = {currentRow_, 0};
    }
    phase_ = next;
}

void BatchDriver::StartQueuedBatch() {
    engine_.StopTasks();
    ClearEngineTasks();
    view_.SetProgressBar(0);
    DeleteOldScripts();
    queuedExtension_ = "." + LowerCase(format_.OutputExt());
    queue_.clear();
    for (int row = 0; row < list_.Count(); ++row) {
        if (list_.Row(row).Checked) queue_.push_back(row);
    }
    nextQueued_ = 0;
    rowsEnded_ = 0;
    StartQueuedRows();
}

void BatchDriver::StartQueuedRows() {
    while (phase_ == BatchPhase::Queue && !paused_ &&
           static_cast<int>(running_.size()) < concurrency_ && nextQueued_ < queue_.size()) {
        const int row = queue_[nextQueued_++];
        currentRow_ = row;
        Existing existing;
        if (completeOutput_) existing = FindExistingOutput(row, queuedExtension_);
        if (existing.Found == Existing::Skip) {
            const std::string path = existing.Name.Path();
            claimedOutputs_.insert(path);
            view_.RowSkipped(row, path);
            FinishRow(row, kStatusSkip, existing.Note);
            ++rowsEnded_;
            continue;
        }
        bool addFailed = false;
        const int task = PrepareRow(row, queuedExtension_, &addFailed,
                                    existing.Found == Existing::Replace ? &existing.Name : nullptr,
                                    existing.Note);
        if (task < 0) {
            ++rowsEnded_;
            continue;
        }
        if (!engine_.RunTask(task)) {
            FailRow(row, engine_.LastError());
            ReleaseTask(task);
            ++rowsEnded_;
            continue;
        }
        running_[task] = {row, 0};
    }
    if (phase_ != BatchPhase::Queue || !running_.empty() || nextQueued_ < queue_.size()) return;
    // Every row has ended: the batch ends now, not on a timer tick.
    EndPause();
    phase_ = BatchPhase::Finished;
    ClearEngineTasks();
    view_.ShowBatchSummary(tally_);
    view_.SetProgressBar(0);
    view_.EnableControls();
    view_.BatchEnded(false);
}

bool BatchDriver::RowRecord(int row, OutputRecord* record) {
    try {
        const TOutputOptions options =
            BuildRowOutputOptions(format_, list_.Row(row), outputVolume_);
        if (!DescribeInput(list_.Row(row).Caption, record)) return false;
        record->Format = format_.OutputExt();
        record->Settings = OutputSettingsDigest(options);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

BatchDriver::Existing BatchDriver::FindExistingOutput(int row, const std::string& extension) {
    Existing result;
    OutputRecord wanted;
    if (!RowRecord(row, &wanted)) return result;
    OutputName name = BaseOutputName(list_.Row(row).Caption, extension);
    std::string passedOver;
    for (;; ++name.Number) {
        const std::string path = name.Path();
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) break;
        // A name written earlier in this batch belongs to another row; an input is never an
        // output (RM to RM into the input's own folder).
        if (claimedOutputs_.count(path) > 0) continue;
        struct stat target {};
        if (stat(path.c_str(), &target) == 0 &&
            inputFiles_.count(
                {static_cast<uint64_t>(target.st_dev), static_cast<uint64_t>(target.st_ino)}) > 0)
            continue;
        if (const auto record = ReadOutputRecord(path)) {
            if (record->SameSource(wanted)) {
                result.Name = name;
                if (record->Complete) {
                    result.Found = Existing::Skip;
                    result.Note = "";
                } else {
                    result.Found = Existing::Replace;
                    result.Note = "replaces its partial output " + ExtractFileName(path);
                }
                return result;
            }
            // Another input's output, or other settings: not this row's.
            if (overwrite_) break;
            continue;
        }
        // No record: an older version's output is judged as it always was.
        if (completeOutput_(row, path)) {
            result.Found = Existing::Skip;
            result.Name = name;
            result.Note = "no completion record: judged by its length";
            return result;
        }
        if (overwrite_) break;
        if (passedOver.empty()) passedOver = ExtractFileName(path);
    }
    if (!passedOver.empty())
        result.Note = passedOver + " is not a complete output of this file: left alone";
    return result;
}

void BatchDriver::ReleaseTask(int task) {
    engine_.RemoveTask(task);
    pending_.erase(task);  // a task that never ran: its temporary file goes
    if (const auto script = taskScripts_.find(task); script != taskScripts_.end()) {
        unlink(script->second.c_str());
        taskScripts_.erase(script);
    }
}

void BatchDriver::QueuedTaskEnded(int task) {
    const auto it = running_.find(task);
    if (it == running_.end()) return;
    running_.erase(it);
    ++rowsEnded_;
    // The task is done with its files: freeing it now keeps memory and handles flat however
    // long the list is.
    ReleaseTask(task);
    StartQueuedRows();
}

int BatchDriver::QueuedPercent() const {
    if (queue_.empty()) return 0;
    int64_t sum = static_cast<int64_t>(rowsEnded_) * 100;
    for (const auto& [task, state] : running_) sum += state.Percent;
    return static_cast<int>(sum / static_cast<int64_t>(queue_.size()));
}

OutputName BatchDriver::BaseOutputName(const std::string& inputPath,
                                       const std::string& extension) const {
    if (!placement_)
        return OutputName{outputFolder_, ChangeFileExt(ExtractFileName(inputPath), ""), extension,
                          0};
    const OutputPlace place = placement_(inputPath);
    const std::string folder = place.Subfolder.empty()
                                   ? outputFolder_
                                   : IncludeTrailingSlash(outputFolder_) + place.Subfolder;
    return OutputName{folder, place.Stem, extension, 0};
}

void BatchDriver::PrepareOutputSubfolder(const std::string& folder) {
    if (folder == outputFolder_ || preparedFolders_.count(folder) > 0) return;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (!std::filesystem::is_directory(folder)) {
            // A file where a folder should be says "File exists": say what it means.
            if (!error || error == std::errc::file_exists || error == std::errc::not_a_directory)
                throw std::runtime_error("cannot create the folder " + folder +
                                         ": a file is in the way");
            throw std::runtime_error("cannot create the folder " + folder + ": " + error.message());
        }
    }
    RemoveDeadTemporaries(folder);
    preparedFolders_.insert(folder);
}

OutputName BatchDriver::OutputNameFor(const std::string& inputPath, const std::string& extension) {
    OutputName name = BaseOutputName(inputPath, extension);
    for (;; ++name.Number) {
        const std::string output = name.Path();
        if (claimedOutputs_.count(output) > 0) continue;
        if (overwrite_) {
            // Overwriting replaces files from before the batch, never an input of the list
            // or an output this batch has written already; of those it takes the next name,
            // whether a file has it or not, so a second run replaces the same files.
            struct stat info {};
            const bool isInput = stat(output.c_str(), &info) == 0 &&
                                 inputFiles_.count({static_cast<uint64_t>(info.st_dev),
                                                    static_cast<uint64_t>(info.st_ino)}) > 0;
            if (!isInput) break;
            continue;
        }
        if (!PathExists(output)) break;
    }
    claimedOutputs_.insert(name.Path());
    return name;
}

std::string BatchDriver::FinishOutput(int task, bool keep, bool complete) {
    const auto it = pending_.find(task);
    if (it == pending_.end()) return {};
    PendingRow pending = std::move(it->second);
    pending_.erase(it);
    if (!keep) return {};  // the temporary file goes with `pending`
    pending.Record.Complete = complete;
    std::string error;
    const std::string written =
        pending.Output->Finish(pending.Record, pending.Replace || overwrite_, &error);
    if (written.empty()) return error;
    claimedOutputs_.insert(written);
    view_.RowOutput(pending.Row, written);
    return {};
}

int BatchDriver::PrepareRow(int row, const std::string& extension, bool* addFailed,
                            const OutputName* replace, const std::string& note) {
    events_->preparingRow_ = row;
    const int task = PrepareRowTask(row, extension, addFailed, replace, note);
    events_->preparingRow_ = -1;
    return task;
}

int BatchDriver::PrepareRowTask(int row, const std::string& extension, bool* addFailed,
                                const OutputName* replace, const std::string& note) {
    *addFailed = false;
    int task = -1;
    try {
        // 8, 9. The name exactly as listed: a blank at either end is part of it.
        std::string inputPath = list_.Row(row).Caption;
        const std::string ownName = inputPath;
        list_.SetFailReason(row, "");
        std::string scriptPath;
        // Anything but a regular file (a FIFO would block the batch for ever) is refused.
        if (const std::string reason = NonRegularFileReason(inputPath); !reason.empty())
            throw std::runtime_error(inputPath + ": " + reason);

        // 10.
        if (LowerCase(ExtractFileExt(inputPath)) == ".rmvb" && !format_.IsModernFormat()) {
            list_.SetText(row, lcProgress, kStatusLoading);
            std::string script;
            std::string error;
            // The script is read from its own folder: a relative path would name another file.
            if (!BuildWrapperScript(programFolder_, AbsolutePath(inputPath), &script, &error))
                throw std::runtime_error(error);
            std::string folderError;
            const bool folderReady = PrepareScripts(&folderError);  // a failure shows when saving
            if (folderReady) scriptPath = SaveWrapperScript(scriptFolder_, script, &error);
            if (scriptPath.empty())
                throw std::runtime_error(folderError.empty() ? error : folderError);
            inputPath = scriptPath;
        }

        // 11, 12. The engine gets absolute paths: a relative name such as "rtmp:x.rm" would
        // otherwise be read as a network address instead of a file.
        inputPath = AbsolutePath(inputPath);
        TInputOptions input;
        InitInputOptions(input);
        input.FileName = inputPath;
        task = engine_.AddInputFile(inputPath, input);
        if (task < 0) {
            *addFailed = true;
            FailRow(row, engine_.LastError());
            if (!scriptPath.empty()) unlink(scriptPath.c_str());
            return -1;
        }
        if (!scriptPath.empty()) taskScripts_[task] = scriptPath;

        // 13 to 15.
        TOutputOptions output = BuildRowOutputOptions(format_, list_.Row(row), outputVolume_);

        // 16. The name is chosen only now that the row is sure to start; the engine writes a
        // temporary file that takes the name when it is complete.
        PendingRow pending;
        pending.Row = row;
        pending.Replace = replace != nullptr;
        const OutputName name = replace ? *replace : OutputNameFor(ownName, extension);
        if (replace) claimedOutputs_.insert(name.Path());
        pending.Note = note;
        if (name.Shortened())
            pending.Note += std::string(pending.Note.empty() ? "" : "; ") +
                            "name shortened to fit " + std::to_string(kMaxNameBytes) + " bytes";
        DescribeInput(ownName, &pending.Record);  // an input gone meanwhile: the engine says so
        pending.Record.Format = format_.OutputExt();
        pending.Record.Settings = OutputSettingsDigest(output);
        PrepareOutputSubfolder(name.Folder);
        std::string error;
        pending.Output = PendingOutput::Create(name, &error);
        if (!pending.Output) throw std::runtime_error(error);
        view_.RowStarted(row, inputPath, name.Path());
        if (!engine_.SetOutputFile(task, AbsolutePath(pending.Output->TempPath()), output)) {
            FailRow(row, engine_.LastError());
            ReleaseTask(task);
            return -1;
        }
        pending_[task] = std::move(pending);
        return task;
    } catch (const std::exception& error) {
        // 17. A task already added has no output: it is removed so it never starts. Tasks
        // of other queued rows are running: they are not stopped.
        FailRow(row, error.what());
        if (!Queued()) engine_.StopTasks();
        view_.SetProgressBar(0);
        if (task >= 0) ReleaseTask(task);
        return -1;
    }
}

void BatchDriver::FailRow(int row, const std::string& reason) {
    FinishRow(row, kStatusFail, reason);
}

void BatchDriver::FinishRow(int row, const std::string& status, const std::string& reason) {
    if (row < 0 || row >= list_.Count()) return;
    list_.SetText(row, lcProgress, status);
    list_.SetFailReason(row, reason);
    tally_.Count(status);
    if (!Queued()) {
        // The row's share is counted as ended now, while its task has yet to report the end
        // of the engine's batch.
        for (auto& [task, running] : running_) running.Fraction = 0.0;
    }
    view_.RowFinished(row, status, reason);
}

int BatchDriver::RowOfTask(int index) const {
    if (!Queued()) return currentRow_;
    const auto it = running_.find(index);
    return it == running_.end() ? -1 : it->second.Row;
}

void BatchDriver::EngineProgress(const ProgressFigures& figures) {
    const int row = RowOfTask(figures.Index);
    if (row < 0 || row >= list_.Count()) return;
    view_.ScrollRowIntoView(row);
    const int percent = figures.Percent();
    const double fraction = figures.Fraction();
    list_.SetText(row, lcProgress, std::to_string(percent) + "%");
    const double kilobytes = RoundHalfEven(static_cast<double>(figures.CurrentSize) / 1000.0);
    view_.SetStatusText(
        1, "File Size : " + std::to_string(static_cast<int64_t>(kilobytes)) + " KBytes");
    list_.SetText(
        row, lcFrames,
        figures.FrameNumber == -1 ? std::string(kBlank) : std::to_string(figures.FrameNumber));
    if (const auto it = running_.find(figures.Index); it != running_.end()) {
        it->second.Percent = percent;
        it->second.Fraction = fraction;
    }
    // Several at once, the bar shows the batch as a whole.
    view_.SetProgressBar(Queued() ? QueuedPercent() : percent);
    view_.RowProgress(row, figures);
}

void BatchDriver::EngineTerminate(int index, bool finished, bool exception,
                                  const std::string& message) {
    if (phase_ == BatchPhase::Converting) phase_ = BatchPhase::Waiting;
    if (phase_ == BatchPhase::LastRow) phase_ = BatchPhase::Ending;
    if (index >= 0) {
        const int row = RowOfTask(index);
        // A failed conversion leaves nothing; a stopped one keeps its playable file under the
        // final name, recorded as partial (`finished` is false for a run that was stopped).
        const auto pending = pending_.find(index);
        const std::string note = pending == pending_.end() ? "" : pending->second.Note;
        const std::string failure = FinishOutput(index, !exception, finished);
        if (exception)
            FinishRow(row, kStatusFail, message);
        else if (StopRequested())
            FinishRow(row, kStatusAbort, failure.empty() ? note : "");
        else if (!failure.empty())
            FinishRow(row, kStatusFail, failure);
        else
            FinishRow(row, kStatusDone, note);
        if (Queued()) QueuedTaskEnded(index);
        return;
    }
    if (Queued()) return;  // tasks run on their own report no end of a batch
    // The engine's last task has ended.
    running_.clear();
    if (BatchFinished()) {
        ClearEngineTasks();
        view_.SetProgressBar(0);
    }
}

void BatchDriver::EngineLog(int index, int level, const std::string& message, int preparingRow) {
    view_.RowLog(index < 0 ? preparingRow : RowOfTask(index), level, message);
}

void BatchDriver::TimerConvertAgainTimer() {
    if (Converting()) return;
    if (BatchFinished()) {
        EndPause();
        StopTimer();
        phase_ = BatchPhase::Finished;
        ClearEngineTasks();
        view_.ShowBatchSummary(tally_);
        view_.SetProgressBar(0);
        view_.EnableControls();
        view_.BatchEnded(false);
        return;
    }
    if (paused_) return;  // the next row waits for ResumeBatch
    if (++timerTicks_ >= 2) {
        timerTicks_ = 0;
        phase_ = BatchPhase::Converting;
        ConvertNextItem();
    }
}

void BatchDriver::ButtonStopConvertClick() {
    const bool pausedToAsk = Converting();
    if (pausedToAsk) {
        engine_.PauseTasks();
        if (!view_.AskConfirmation(kMsgStopAll)) {
            // A batch the user paused stays paused.
            if (!paused_) engine_.ResumeTasks();
            return;
        }
    }
    const bool wasActive = BatchActive();
    if (wasActive) phase_ = BatchPhase::Stopped;
    StopTimer();
    engine_.StopTasks();
    // Paused for the question or by the user: the engine is not left paused (its stall
    // watch would stay off for the next batch).
    if (pausedToAsk && !paused_) engine_.ResumeTasks();
    EndPause();
    view_.SetProgressBar(0);
    view_.EnableControls();
    if (wasActive) view_.BatchEnded(true);
}

void BatchDriver::EndPause() {
    if (!paused_) return;
    paused_ = false;
    engine_.ResumeTasks();  // the engine's next tasks run, and its stall watch is back on
}

void BatchDriver::PauseBatch() {
    if (paused_ || !BatchActive()) return;
    paused_ = true;
    engine_.PauseTasks();
}

void BatchDriver::ResumeBatch() {
    if (!paused_) return;
    paused_ = false;
    if (!BatchActive()) return;
    engine_.ResumeTasks();
    // Rows waiting in the queue start now; one at a time, the timer starts the next.
    if (phase_ == BatchPhase::Queue) StartQueuedRows();
}

BatchPosition BatchDriver::Position() const {
    BatchPosition position;
    position.Files = batchFiles_;
    position.Ended = tally_.Total();
    position.Running = static_cast<int>(running_.size());
    double running = 0.0;
    for (const auto& [task, state] : running_) running += state.Fraction;
    if (batchFiles_ > 0)
        position.Fraction =
            std::clamp((static_cast<double>(position.Ended) + running) / batchFiles_, 0.0, 1.0);
    return position;
}

bool BatchDriver::FormCloseQuery() {
    if (Converting()) return false;
    engine_.SetEvents(nullptr);
    engine_.StopTasks();
    return true;
}

}  // namespace vellasto

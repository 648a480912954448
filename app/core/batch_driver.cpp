#include "app/core/batch_driver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/core/file_names.h"
#include "app/core/list_texts.h"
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

private:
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
      programFolder_(ExecutableFolder()),
      scriptFolder_(ScriptFolder()) {
    anchor_->driver = this;
    events_ = std::make_unique<EventQueue>(anchor_, epoch_, dispatcher_);
    engine_.SetEvents(events_.get());
}

BatchDriver::~BatchDriver() {
    engine_.SetEvents(nullptr);
    anchor_->driver = nullptr;
}

void BatchDriver::ClearTasks() {
    ClearEngineTasks();
}

void BatchDriver::ClearEngineTasks() {
    engine_.ClearTasks();
    ++epoch_;
    tasksRunning_ = false;
    taskRows_.clear();
    taskPercent_.clear();
}

void BatchDriver::SetTimerEnabled(bool enabled) {
    if (enabled == timerEnabled_) return;
    timerEnabled_ = enabled;
    ++timerGeneration_;  // ticks already posted for the old state do nothing
    if (enabled) ScheduleTick();
}

void BatchDriver::ScheduleTick() {
    dispatcher_.PostDelayed(
        kTimerConvertAgainInterval, [anchor = anchor_, generation = timerGeneration_] {
            BatchDriver* driver = anchor->driver;
            if (!driver || !driver->timerEnabled_ || driver->timerGeneration_ != generation) return;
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
    if (converting_) return;
    if (auto folder = view_.BrowseForFolder(kMsgChooseFolderHeadline)) outputFolder_ = *folder;
}

void BatchDriver::ButtonConvertClick() {
    view_.StopPreview();
    if (list_.AddFilesBusy()) return;
    list_.SetColumnOfAllRows(lcProgress, "");
    for (int row = 0; row < list_.Count(); ++row) list_.SetFailReason(row, "");
    if (list_.Count() == 0) {
        view_.ShowInformation(kMsgAddFiles);
        return;
    }
    if (!CheckOutputFolder()) return;
    converting_ = true;
    SetTimerEnabled(true);
    stopRequested_ = false;
    view_.DisableControls();
    ClearEngineTasks();
    currentRow_ = -1;
    timerTicks_ = 0;
    ResetOutputNames();
    ConvertNextItem();
}

void BatchDriver::ResetOutputNames() {
    claimedOutputs_.clear();
    inputFiles_.clear();
    for (int row = 0; row < list_.Count(); ++row) {
        struct stat info {};
        if (stat(TrimText(list_.Row(row).Caption).c_str(), &info) == 0)
            inputFiles_.emplace(static_cast<uint64_t>(info.st_dev),
                                static_cast<uint64_t>(info.st_ino));
    }
}

void BatchDriver::ConvertNextItem() {
    if (concurrency_ > 1)
        ConvertAllItemsAtOnce();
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
    DeleteMatchingFiles(scriptFolder_, kScriptMask);
    const std::string extension = "." + LowerCase(format_.OutputExt());
    lastItemReached_ = false;
    batchFinished_ = false;
    ClearEngineTasks();

    // 5 to 7. Rows removed meanwhile can leave nothing to choose: that ends the batch too.
    const int lastRow = list_.Count() - 1;
    ++currentRow_;
    while (currentRow_ < lastRow && !list_.Row(currentRow_).Checked) ++currentRow_;
    lastItemReached_ = currentRow_ >= lastRow;
    const bool haveRow = currentRow_ <= lastRow && list_.Row(currentRow_).Checked;

    if (!haveRow) {
        converting_ = false;
    } else {
        bool addFailed = false;
        const int task = PrepareRow(currentRow_, extension, &addFailed);
        if (addFailed) {
            // 12: the engine could not open the input.
            if (lastItemReached_) {
                SetTimerEnabled(false);
                view_.ShowInformation(kMsgAllCompleted);
                engine_.StopTasks();
                view_.SetProgressBar(0);
                view_.EnableControls();
                converting_ = false;
                batchFinished_ = true;
                view_.BatchEnded(false);
            } else {
                timerTicks_ = 0;
                converting_ = false;
            }
            return;
        }
        if (task < 0) {
            // 16/17: the row failed after its task was added; the task is gone already.
            timerTicks_ = 0;
            converting_ = false;
        }
    }

    // 18, 19.
    if (!engine_.StartTasks(1)) {
        engine_.StopTasks();
        view_.EnableControls();
    } else if (haveRow && converting_) {
        tasksRunning_ = true;
    }
    if (lastItemReached_) batchFinished_ = true;
}

void BatchDriver::ConvertAllItemsAtOnce() {
    engine_.StopTasks();
    ClearEngineTasks();
    view_.SetProgressBar(0);
    DeleteMatchingFiles(scriptFolder_, kScriptMask);
    const std::string extension = "." + LowerCase(format_.OutputExt());
    for (int row = 0; row < list_.Count(); ++row) {
        currentRow_ = row;
        if (!list_.Row(row).Checked) continue;
        bool addFailed = false;
        const int task = PrepareRow(row, extension, &addFailed);
        if (task >= 0) {
            taskRows_.resize(static_cast<size_t>(task) + 1, -1);
            taskRows_[static_cast<size_t>(task)] = row;
        }
    }
    taskPercent_.assign(taskRows_.size(), 0);
    lastItemReached_ = true;
    batchFinished_ = true;
    if (taskRows_.empty()) {
        converting_ = false;
        return;
    }
    if (!engine_.StartTasks(concurrency_)) {
        engine_.StopTasks();
        view_.EnableControls();
    } else {
        tasksRunning_ = true;
    }
}

std::string BatchDriver::OutputPathFor(const std::string& inputPath, const std::string& extension) {
    const std::string folder = IncludeTrailingSlash(outputFolder_);
    const std::string name = ExtractFileName(inputPath);
    std::string output;
    if (overwrite_) {
        output = folder + ChangeFileExt(name, extension);
        // Overwriting replaces files from before the batch, never an input of the list or an
        // output this batch has written already: those get the next free name instead.
        struct stat info {};
        const bool isInput = stat(output.c_str(), &info) == 0 &&
                             inputFiles_.count({static_cast<uint64_t>(info.st_dev),
                                                static_cast<uint64_t>(info.st_ino)}) > 0;
        if (isInput || claimedOutputs_.count(output) > 0)
            output = UniqueFileName(folder + name, extension);
    } else {
        output = UniqueFileName(folder + name, extension);
    }
    claimedOutputs_.insert(output);
    return output;
}

int BatchDriver::PrepareRow(int row, const std::string& extension, bool* addFailed) {
    *addFailed = false;
    int task = -1;
    try {
        // 8, 9.
        std::string inputPath = TrimText(list_.Row(row).Caption);
        const std::string outputPath = OutputPathFor(inputPath, extension);
        list_.SetFailReason(row, "");

        // 10.
        if (LowerCase(ExtractFileExt(inputPath)) == ".rmvb") {
            list_.SetText(row, lcProgress, kStatusLoading);
            std::string script;
            std::string error;
            // The script is read from its own folder: a relative path would name another file.
            if (!BuildWrapperScript(programFolder_, AbsolutePath(inputPath), &script, &error))
                throw std::runtime_error(error);
            std::string folderError;
            PrepareScriptFolder(scriptFolder_, &folderError);  // a failure shows when saving
            const std::string scriptPath = SaveWrapperScript(scriptFolder_, script, &error);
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
            return -1;
        }

        // 13 to 15.
        TOutputOptions output = BuildRowOutputOptions(format_, list_.Row(row), outputVolume_);

        // 16.
        view_.RowStarted(row, inputPath, outputPath);
        if (!engine_.SetOutputFile(task, AbsolutePath(outputPath), output)) {
            FailRow(row, engine_.LastError());
            engine_.RemoveTask(task);
            return -1;
        }
        return task;
    } catch (const std::exception& error) {
        // 17. A task already added has no output: it is removed so it never starts. With
        // all rows prepared at once, the other rows' tasks wait to start: they are not
        // stopped.
        FailRow(row, error.what());
        if (concurrency_ <= 1) engine_.StopTasks();
        view_.SetProgressBar(0);
        if (task >= 0) engine_.RemoveTask(task);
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
    view_.RowFinished(row, status, reason);
}

int BatchDriver::RowOfTask(int index) const {
    if (concurrency_ <= 1) return currentRow_;
    if (index < 0 || index >= static_cast<int>(taskRows_.size())) return -1;
    return taskRows_[static_cast<size_t>(index)];
}

void BatchDriver::EngineProgress(const ProgressFigures& figures) {
    const int row = RowOfTask(figures.Index);
    if (row < 0 || row >= list_.Count()) return;
    view_.ScrollRowIntoView(row);
    // A total of 0 or less is unknown: the row shows no percentage rather than dividing.
    int percent = 0;
    if (figures.TotalOutputDuration > 0) {
        const int64_t p =
            static_cast<int64_t>(figures.CurrentDuration) * 100 / figures.TotalOutputDuration;
        percent = static_cast<int>(std::clamp<int64_t>(p, 0, 100));
    }
    list_.SetText(row, lcProgress, std::to_string(percent) + "%");
    const double kilobytes = RoundHalfEven(static_cast<double>(figures.CurrentSize) / 1000.0);
    view_.SetStatusText(
        1, "File Size : " + std::to_string(static_cast<int64_t>(kilobytes)) + " KBytes");
    list_.SetText(
        row, lcFrames,
        figures.FrameNumber == -1 ? std::string(kBlank) : std::to_string(figures.FrameNumber));
    if (concurrency_ > 1 && figures.Index >= 0 &&
        figures.Index < static_cast<int>(taskPercent_.size())) {
        // Several rows run at once: the bar shows the batch as a whole.
        taskPercent_[static_cast<size_t>(figures.Index)] = percent;
        int sum = 0;
        for (int p : taskPercent_) sum += p;
        percent = sum / static_cast<int>(taskPercent_.size());
    }
    view_.SetProgressBar(percent);
    view_.RowProgress(row, figures);
}

void BatchDriver::EngineTerminate(int index, bool /*finished*/, bool exception,
                                  const std::string& message) {
    if (concurrency_ <= 1) converting_ = false;
    if (index >= 0) {
        const int row = RowOfTask(index);
        if (concurrency_ > 1 && index < static_cast<int>(taskPercent_.size()))
            taskPercent_[static_cast<size_t>(index)] = 100;
        if (exception)
            FinishRow(row, kStatusFail, message);
        else if (stopRequested_)
            FinishRow(row, kStatusAbort, "");
        else
            FinishRow(row, kStatusDone, "");
        return;
    }
    // The engine's last task has ended.
    tasksRunning_ = false;
    if (batchFinished_) {
        ClearEngineTasks();
        view_.SetProgressBar(0);
        converting_ = false;
    }
}

void BatchDriver::TimerConvertAgainTimer() {
    if (converting_) return;
    if (batchFinished_) {
        SetTimerEnabled(false);
        ClearEngineTasks();
        view_.ShowInformation(kMsgAllCompleted);
        view_.SetProgressBar(0);
        view_.EnableControls();
        converting_ = false;
        view_.BatchEnded(false);
        return;
    }
    if (++timerTicks_ >= 2) {
        timerTicks_ = 0;
        converting_ = true;
        ConvertNextItem();
    }
}

void BatchDriver::ButtonStopConvertClick() {
    if (converting_) {
        engine_.PauseTasks();
        if (!view_.AskConfirmation(kMsgStopAll)) {
            engine_.ResumeTasks();
            return;
        }
        stopRequested_ = true;
    }
    const bool wasActive = BatchActive();
    batchFinished_ = true;
    SetTimerEnabled(false);
    engine_.StopTasks();
    view_.SetProgressBar(0);
    view_.EnableControls();
    converting_ = false;
    if (wasActive) view_.BatchEnded(true);
}

bool BatchDriver::FormCloseQuery() {
    if (converting_) return false;
    engine_.SetEvents(nullptr);
    engine_.StopTasks();
    return true;
}

}  // namespace vellasto

// What the batch driver needs from the window showing it. The file list itself is a model
// (FileList) the window observes; this interface carries the rest: status bar, progress bar,
// messages, the folder dialog and locking the controls. A command line implements it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/batch_summary.h"
#include "engine/progress_figures.h"

namespace vellasto {

class BatchView {
public:
    virtual ~BatchView() = default;

    virtual void ScrollRowIntoView(int row) = 0;
    // Status bar panel 0 to 2.
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    // Progress bar position, 0 to 100.
    virtual void SetProgressBar(int position) = 0;
    // A message box captioned "Information" with the information icon and an OK button.
    virtual void ShowInformation(const std::string& text) = 0;
    // A message box captioned "Confirmation" with the question icon and the buttons Yes and
    // No; true when the answer is Yes.
    virtual bool AskConfirmation(const std::string& text) = 0;
    // The folder-browsing dialog with `headline`; nullopt when the user cancels.
    virtual std::optional<std::string> BrowseForFolder(const std::string& headline) = 0;
    // Lock and unlock the window's controls while a batch runs (EnableControls also applies
    // the format's rule for the video controls).
    virtual void DisableControls() = 0;
    virtual void EnableControls() = 0;
    // Stops the preview player and clears its paused state.
    virtual void StopPreview() {}

    // Optional detail for front ends that show more than the list does.
    // A row's task was created: `input` is what the engine opens (a script for ".rmvb").
    virtual void RowStarted(int /*row*/, const std::string& /*input*/,
                            const std::string& /*output*/) {}
    virtual void RowProgress(int /*row*/, const ProgressFigures& /*figures*/) {}
    // The row ended with "Done", "Abort" or "Fail"; `reason` tells why it failed.
    virtual void RowFinished(int /*row*/, const std::string& /*status*/,
                             const std::string& /*reason*/) {}
    // A log line of the row's task (row -1: of no task); `level` is the engine's TLogLevel
    // ordinal.
    virtual void RowLog(int /*row*/, int /*level*/, const std::string& /*message*/) {}
    // The row is skipped: `output` is the complete output it has already.
    virtual void RowSkipped(int /*row*/, const std::string& /*output*/) {}
    // The message at the end of a batch that was not stopped: what became of its rows.
    virtual void ShowBatchSummary(const BatchTally& tally) {
        ShowInformation(BatchSummaryText(tally));
    }
    // The row's output took its final name `output` (another than RowStarted said when
    // another program took that one meanwhile); called before RowFinished.
    virtual void RowOutput(int /*row*/, const std::string& /*output*/) {}
    // The batch ended (after its summary, or after a stop).
    virtual void BatchEnded(bool /*stopped*/) {}
};

}  // namespace vellasto

// Filling the file list: every chosen file is probed and gets a row with what the probe
// found, or an "Error" row when it cannot be read; and the list's other handlers (remove,
// clear, check all, uncheck all), which respect the add and convert guards.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/batch_driver.h"
#include "app/core/file_list.h"
#include "probe/av_probe.h"
#include "worker/probe_facts.h"

namespace vellasto {

// The row for `path`: probed facts, or "Error" in "Progress" when the probe cannot read the
// file. Throws what the probe throws when the libraries are not bound.
FileRow ProbeFileRow(TAVProbe& probe, const std::string& path, const std::string& outputExt);
// The row for `path` from facts a probe reported (one in a worker, say).
FileRow FileRowOf(const worker::ProbeFacts& facts, const std::string& path,
                  const std::string& outputExt);
// Probes a file for the list somewhere else than in this process.
using FileProbe = std::function<worker::ProbeFacts(const std::string& path)>;

class FileListActions {
public:
    FileListActions(FileList& list, BatchDriver& driver, TAVProbe& probe)
        : list_(list), driver_(driver), probe_(probe) {}

    // ButtonAddFileClick: while converting, nothing (returns -1). Otherwise clears the
    // engine's tasks (the rows keep their outcomes), sets AddFilesBusy, asks `chooseFiles` for
    // the files (the open dialog; empty when cancelled) and adds one row per file in order,
    // running `between` after each (the window processes its messages there). A failure
    // raised while adding ends the adding silently. Returns the number of rows added.
    int ButtonAddFileClick(const std::function<std::vector<std::string>()>& chooseFiles,
                           const std::string& outputExt, const std::function<void()>& between = {});

    // Files are probed by `probe` from now on instead of the in-process probe.
    void SetFileProbe(FileProbe probe) { fileProbe_ = std::move(probe); }

    // The selected row is removed; nothing while files are added or a batch runs.
    void DeleteSelectedItem(int row);
    // Clears the engine's tasks and every row; nothing while files are added or converting.
    void ClearAllItems();
    void CheckAllItems() { list_.SetAllChecked(true); }
    void UncheckAllItems() { list_.SetAllChecked(false); }
    // A new output format: every row's "Output" column shows its extension.
    void OutputFormatChanged(const std::string& outputExt) {
        list_.SetColumnOfAllRows(lcOutput, outputExt);
    }

private:
    FileList& list_;
    BatchDriver& driver_;
    TAVProbe& probe_;
    FileProbe fileProbe_;
};

}  // namespace vellasto

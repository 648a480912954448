/*
 * Turns chosen paths into list rows and guards the list's edits against running work. A path first
 * has its file type checked, then goes to a probe, either the in-process one or the one given to
 * SetFileProbe, and FileRowOf maps the resulting facts to column texts. A file the probe reports
 * as unreadable still gets a row, marked as an error and carrying the reason.
 */
#include "app/core/file_adding.h"

#include <cmath>
#include <exception>

#include "app/core/file_names.h"
#include "app/core/list_texts.h"
#include "worker/read_probe_facts.h"

namespace vellasto {

FileRow FileRowOf(const worker::ProbeFacts& facts, const std::string& path,
                  const std::string& outputExt) {
    FileRow row;
    row.Caption = path;
    row.Checked = true;
    // Opening a FIFO would wait for a writer for ever.
    if (const std::string reason = NonRegularFileReason(path); !reason.empty()) {
        row.Columns[lcProgress] = kStatusError;
        row.FailReason = path + ": " + reason;
        return row;
    }
    if (!facts.Loaded) {
        row.Columns[lcProgress] = kStatusError;
        row.FailReason = facts.Error;
        return row;
    }
    if (facts.VideoStreams > 0) {
        row.Columns[lcVideoSize] = VideoSizeText(true, facts.Width, facts.Height);
        row.Columns[lcFrameRate] = FrameRateText(true, facts.FrameRateNum, facts.FrameRateDen);
        row.Source.Width = facts.Width > 0 ? facts.Width : 0;
        row.Source.Height = facts.Height > 0 ? facts.Height : 0;
        // The ratio is stored over 10000, so 1.7778 becomes 17778/10000. A NaN, infinite, zero or
        // negative ratio leaves both fields at 0, which means that Width:Height counts instead.
        if (std::isfinite(facts.DisplayAspect) && facts.DisplayAspect > 0.0f) {
            row.Source.AspectNum = static_cast<int>(std::lround(facts.DisplayAspect * 10000.0));
            row.Source.AspectDen = 10000;
        }
    } else {
        row.Columns[lcVideoSize] = kBlank;
        row.Columns[lcFrameRate] = kBlank;
    }
    row.Columns[lcDuration] = DurationText(facts.Duration);
    row.Columns[lcOutput] = outputExt;
    return row;
}

// The empty facts are not read for a refused path, since FileRowOf tests the path before it looks
// at them.
FileRow ProbeFileRow(TAVProbe& probe, const std::string& path, const std::string& outputExt) {
    // Opening a FIFO would wait for a writer for ever: FileRowOf refuses it.
    if (!NonRegularFileReason(path).empty()) return FileRowOf({}, path, outputExt);
    return FileRowOf(worker::ReadProbeFacts(probe, path), path, outputExt);
}

int FileListActions::ButtonAddFileClick(
    const std::function<std::vector<std::string>()>& chooseFiles, const std::string& outputExt,
    const std::function<void()>& between) {
    if (driver_.Converting()) return -1;
    driver_.ClearTasks();
    list_.SetAddFilesBusy(true);
    int added = 0;
    // A throw from the chooser or a probe ends in the catch below, so the busy flag is still
    // cleared afterwards. If the third of five files throws, the first two rows stay and 2 is
    // returned.
    try {
        for (const std::string& path : chooseFiles()) {
            // Paths that are not regular files go to ProbeFileRow even when fileProbe_ is set,
            // because it refuses them without running a probe.
            list_.Add(fileProbe_ && NonRegularFileReason(path).empty()
                          ? FileRowOf(fileProbe_(path), path, outputExt)
                          : ProbeFileRow(probe_, path, outputExt));
            ++added;
            if (between) between();
        }
    } catch (const std::exception&) {
        // Libraries not bound or another failure: the remaining files are not added.
    }
    list_.SetAddFilesBusy(false);
    return added;
}

void FileListActions::DeleteSelectedItem(int row) {
    // While a batch runs (or its stopped task still ends) the rows must keep their places.
    if (list_.AddFilesBusy() || driver_.BatchActive() || driver_.TasksRunning()) return;
    // An index outside the list, such as -1, is ignored by FileList::Delete.
    list_.Delete(row);
}

void FileListActions::ClearAllItems() {
    if (list_.AddFilesBusy() || driver_.Converting()) return;
    driver_.ClearTasks();
    list_.Clear();
}

}  // namespace vellasto

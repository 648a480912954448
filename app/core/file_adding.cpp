#include "app/core/file_adding.h"

#include <cmath>
#include <exception>

#include "app/core/file_names.h"
#include "app/core/list_texts.h"

namespace vellasto {

FileRow ProbeFileRow(TAVProbe& probe, const std::string& path, const std::string& outputExt) {
    FileRow row;
    row.Caption = path;
    row.Checked = true;
    // Opening a FIFO would wait for a writer for ever.
    if (const std::string reason = NonRegularFileReason(path); !reason.empty()) {
        row.Columns[lcProgress] = kStatusError;
        row.FailReason = path + ": " + reason;
        return row;
    }
    if (!probe.LoadFile(path)) {
        row.Columns[lcProgress] = kStatusError;
        row.FailReason = probe.LastError();
        return row;
    }
    const bool hasVideo = probe.VideoStreamCount() > 0;
    if (hasVideo) {
        const TAVVideoStreamInfo video = probe.GetVideoStreamInfo(-1);
        row.Columns[lcVideoSize] = VideoSizeText(true, video.Width, video.Height);
        row.Columns[lcFrameRate] = FrameRateText(true, video.FrameRateNum, video.FrameRateDen);
        row.Source.Width = video.Width > 0 ? video.Width : 0;
        row.Source.Height = video.Height > 0 ? video.Height : 0;
        if (std::isfinite(video.DisplayAspect) && video.DisplayAspect > 0.0f) {
            row.Source.AspectNum = static_cast<int>(std::lround(video.DisplayAspect * 10000.0));
            row.Source.AspectDen = 10000;
        }
    } else {
        row.Columns[lcVideoSize] = kBlank;
        row.Columns[lcFrameRate] = kBlank;
    }
    row.Columns[lcDuration] = DurationText(probe.GetFileInfo().Duration);
    row.Columns[lcOutput] = outputExt;
    probe.CloseFile();
    return row;
}

int FileListActions::ButtonAddFileClick(
    const std::function<std::vector<std::string>()>& chooseFiles, const std::string& outputExt,
    const std::function<void()>& between) {
    if (driver_.Converting()) return -1;
    driver_.ClearTasks();
    list_.SetColumnOfAllRows(lcProgress, "");
    list_.SetAddFilesBusy(true);
    int added = 0;
    try {
        for (const std::string& path : chooseFiles()) {
            list_.Add(ProbeFileRow(probe_, path, outputExt));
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
    list_.Delete(row);
}

void FileListActions::ClearAllItems() {
    if (list_.AddFilesBusy() || driver_.Converting()) return;
    driver_.ClearTasks();
    list_.Clear();
}

}  // namespace vellasto

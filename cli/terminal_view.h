// The batch driver's view on a terminal: a live line per running file (percent, frames, fps,
// size, time left) when standard error is a terminal, plain progress lines otherwise, and a
// line for every file that ends. It also keeps what the summary reports.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/batch_view.h"
#include "app/core/file_list.h"
#include "cli/media_facts.h"

namespace vellasto::cli {

struct FileResult {
    std::string File;
    std::string Result;  // "Done", "Fail", "Abort", "Skip"
    std::string Output;
    std::string Reason;
    // The last lines of the file's log (kept for every file; shown for failed ones).
    std::vector<std::string> LogTail;
    // Probed after the batch, for --json.
    MediaFacts InputFacts;
    MediaFacts OutputFacts;
};

// How many of a file's last log lines are kept for the summary.
inline constexpr size_t kLogTailLines = 5;

class TerminalView : public BatchView {
public:
    // `live`: redraw running lines in place (a terminal); otherwise plain lines.
    TerminalView(const FileList& list, std::FILE* out, bool live);

    void ScrollRowIntoView(int) override {}
    void SetStatusText(int, const std::string&) override {}
    void SetProgressBar(int) override {}
    void ShowInformation(const std::string& text) override;
    // Asked only when the user pressed Ctrl-C: that is the answer Yes.
    bool AskConfirmation(const std::string&) override { return true; }
    std::optional<std::string> BrowseForFolder(const std::string&) override { return {}; }
    void DisableControls() override {}
    void EnableControls() override {}
    void RowStarted(int row, const std::string& input, const std::string& output) override;
    void RowProgress(int row, const ProgressFigures& figures) override;
    void RowFinished(int row, const std::string& status, const std::string& reason) override;
    void RowLog(int row, int level, const std::string& message) override;
    void RowSkipped(int row, const std::string& output) override;
    void RowOutput(int row, const std::string& output) override { rows_[row].Output = output; }

    // Log lines up to engine level `level` (TLogLevel ordinal) are printed, prefixed by the
    // file's name; below llQuiet's ordinal none are.
    void SetVerboseLevel(int level) { verboseLevel_ = level; }
    // Quiet: no progress, no line per started or ended file but the failed ones.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // Every log line also goes to `file` (not owned; nullptr for none).
    void SetLogFile(std::FILE* file) { logFile_ = file; }
    // Called with the row's number once a row has ended (done, failed, stopped or skipped),
    // after its line is printed.
    void SetRowEnded(std::function<void(int row)> handler) { rowEnded_ = std::move(handler); }

    // Removes the live lines (before the summary is written).
    void ClearLiveLines();
    // One result per list row, in list order. Rows the batch never reached count as
    // "Abort" after a stop.
    std::vector<FileResult> Results() const;
    // The result of one row, as Results() gives it. A failed row names no output: nothing
    // was written.
    FileResult ResultOf(int row) const;
    // Messages shown (information boxes), for the caller's own reporting.
    const std::vector<std::string>& Messages() const { return messages_; }

private:
    struct RowState {
        std::string Output;
        bool Running = false;
        ProgressFigures Last;
        bool HasProgress = false;
        // The first progress event: the pace from there gives the time left.
        std::chrono::steady_clock::time_point FirstTime;
        int FirstDuration = 0;
        int PlainStep = -1;  // last 10 % step printed in plain mode
        std::vector<std::string> LogTail;
    };

    std::string LiveLine(int row, const RowState& state) const;
    void Redraw(bool force);
    void PrintLine(const std::string& text);
    int TerminalWidth() const;

    const FileList& list_;
    std::FILE* out_;
    bool live_;
    std::map<int, RowState> rows_;
    int drawnLines_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::vector<std::string> messages_;
    int verboseLevel_ = -1;
    bool quiet_ = false;
    std::FILE* logFile_ = nullptr;
    std::function<void(int)> rowEnded_;
};

// "1:02:03" / "2:03".
std::string FormatClock(int64_t seconds);
// The summary table: file, result, output name, reason. An output inside `outputFolder` shows
// its path from there (a folder kept with --keep-folders tells same-named outputs apart);
// any other shows its name.
std::string SummaryTable(const std::vector<FileResult>& results,
                         const std::string& outputFolder = "");
// One JSON object per line.
std::string JsonResults(const std::vector<FileResult>& results);
// One result's JSON object, with its line break.
std::string JsonResultLine(const FileResult& result);

}  // namespace vellasto::cli

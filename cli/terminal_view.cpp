/*
 * Shows a batch's progress on a stream and turns what it saw into a table or JSON lines. The row
 * events update one RowState per row and then print or redraw where needed; lasting lines go
 * through PrintLine, which takes the live block away and puts it back below. ResultOf combines
 * that state with the file list, which holds the status texts, and the free functions at the end
 * only format results. The live block is erased by counting its lines, so nothing else may write
 * to the terminal while it is up.
 */
#include "cli/terminal_view.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "app/core/file_names.h"
#include "app/core/json_value.h"
#include "app/core/list_texts.h"
#include "cli/utf8_text.h"

namespace vellasto::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

}  // namespace

std::string FormatClock(int64_t seconds) {
    char buffer[32];
    if (seconds >= 3600)
        std::snprintf(
            buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return buffer;
}

TerminalView::TerminalView(const FileList& list, std::FILE* out, bool live)
    : list_(list), out_(out), live_(live) {}

// A stream that is no terminal, or one reporting 20 columns or fewer, counts as 80 wide, so the
// width less one in Redraw stays positive.
int TerminalView::TerminalWidth() const {
    winsize size{};
    if (ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
    return 80;
}

void TerminalView::ShowInformation(const std::string& text) {
    messages_.push_back(text);
    PrintLine(text);
}

// The order keeps the new line above the live block: erase the block, write the line, draw the
// block again without waiting for the interval.
void TerminalView::PrintLine(const std::string& text) {
    ClearLiveLines();
    std::fprintf(out_, "%s\n", TerminalText(text).c_str());
    Redraw(true);
}

void TerminalView::ClearLiveLines() {
    // Each pass moves the cursor up one line and blanks it; afterwards it stands where the block
    // began and the count is zero, so a second call erases nothing.
    for (; drawnLines_ > 0; --drawnLines_) std::fputs("\x1b[1A\x1b[2K", out_);
    std::fflush(out_);
}

std::string TerminalView::LiveLine(int row, const RowState& state) const {
    const std::string name = TerminalText(ExtractFileName(list_.Row(row).Caption));
    if (!state.HasProgress)
        return "  --  " + name;  // created, waiting for its turn or its first figures
    const ProgressFigures& f = state.Last;
    std::string line = row < list_.Count() ? list_.Text(row, lcProgress) : "";
    line.insert(0, line.size() < 4 ? 4 - line.size() : 0, ' ');
    line += "  " + name;
    if (f.FrameNumber >= 0) line += "  frame " + std::to_string(f.FrameNumber);
    if (f.FPS > 0) line += "  " + std::to_string(f.FPS) + " fps";
    // Adding 512 rounds to the nearest KiB: 1535 bytes show 1, 1536 show 2.
    line += "  " + std::to_string((f.CurrentSize + 512) / 1024) + " KiB";
    // Time left at the pace since the first figures; none while the length is unknown.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - state.FirstTime).count();
    // Progress since the first figures, not since zero: from 10 to 30 in 5 s with a total of 70
    // leaves 5 * 40 / 20 = 10 s. The check that it is above zero also guards the division.
    const int done = f.CurrentDuration - state.FirstDuration;
    const bool lengthKnown = list_.Text(row, lcDuration) != kDurationUnknown;
    if (lengthKnown && f.TotalOutputDuration > f.CurrentDuration && done > 0 && elapsed > 0) {
        const double left = elapsed * (f.TotalOutputDuration - f.CurrentDuration) / done;
        line += "  left " + FormatClock(static_cast<int64_t>(left + 0.5));
    }
    return line;
}

void TerminalView::Redraw(bool force) {
    if (!live_ || quiet_) return;
    const auto now = std::chrono::steady_clock::now();
    // A call that comes too early is dropped, not postponed; its figures are already in Last and
    // show at the next draw.
    if (!force && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    ClearLiveLines();
    // One column stays free, since filling the last one can make a terminal wrap.
    const size_t width = static_cast<size_t>(TerminalWidth() - 1);
    for (const auto& [row, state] : rows_) {
        if (!state.Running) continue;
        std::string line = LiveLine(row, state);
        if (line.size() > width) line.resize(width);  // a wrapped line would spoil the redraw
        std::fprintf(out_, "%s\n", line.c_str());
        ++drawnLines_;
    }
    std::fflush(out_);
}

void TerminalView::RowStarted(int row, const std::string&, const std::string& output) {
    RowState& state = rows_[row];
    state.Output = output;
    state.Running = true;
    state.HasProgress = false;
    if (quiet_) return;
    if (!live_)
        PrintLine("Converting " + list_.Row(row).Caption + " -> " + output);
    else
        Redraw(true);
}

void TerminalView::RowProgress(int row, const ProgressFigures& figures) {
    RowState& state = rows_[row];
    if (!state.HasProgress) {
        state.HasProgress = true;
        state.FirstTime = std::chrono::steady_clock::now();
        state.FirstDuration = figures.CurrentDuration;
    }
    state.Last = figures;
    if (quiet_) return;
    if (live_) {
        Redraw(false);
        return;
    }
    const std::string& percent = list_.Text(row, lcProgress);
    // "37%" gives step 3, and nothing more is printed until 40 % or above. PlainStep starts at -1,
    // so 0 % gets a line too.
    const int step = std::atoi(percent.c_str()) / 10;
    if (step > state.PlainStep) {
        state.PlainStep = step;
        // Audio-only outputs have no frames to count (-1).
        const std::string frames =
            figures.FrameNumber >= 0 ? ", frame " + std::to_string(figures.FrameNumber) : "";
        PrintLine(ExtractFileName(list_.Row(row).Caption) + ": " + percent + frames + ", " +
                  std::to_string((figures.CurrentSize + 512) / 1024) + " KiB");
    }
}

void TerminalView::RowFinished(int row, const std::string& status, const std::string& reason) {
    RowState& state = rows_[row];
    // Must come before PrintLine, whose redraw would otherwise show the ended row as live again.
    state.Running = false;
    // Only a failed file's last lines are shown; a long batch keeps no others.
    if (status != kStatusFail) std::vector<std::string>().swap(state.LogTail);
    std::string line = status + "  " + list_.Row(row).Caption;
    if (!state.Output.empty() && status != kStatusFail) line += " -> " + state.Output;
    if (!reason.empty()) line += "  (" + reason + ")";
    if (!quiet_ || status == kStatusFail) PrintLine(line);
    if (rowEnded_) rowEnded_(row);
}

// A message goes three ways with different filters: to the log file, if one is set, whatever its
// level; to the row's tail when it belongs to a row; and to the terminal up to the verbose level.
void TerminalView::RowLog(int row, int level, const std::string& text) {
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    const std::string file = row >= 0 && row < list_.Count() ? list_.Row(row).Caption : "-";
    if (logFile_) std::fprintf(logFile_, "%s: %s\n", file.c_str(), message.c_str());
    if (row >= 0) {
        std::vector<std::string>& tail = rows_[row].LogTail;
        tail.push_back(message);
        if (tail.size() > kLogTailLines) tail.erase(tail.begin());
    }
    if (level <= verboseLevel_) PrintLine(ExtractFileName(file) + ": " + message);
}

void TerminalView::RowSkipped(int row, const std::string& output) {
    // Nothing is printed here; the path is only kept for ResultOf.
    rows_[row].Output = output;
}

std::vector<FileResult> TerminalView::Results() const {
    std::vector<FileResult> results;
    for (int row = 0; row < list_.Count(); ++row) results.push_back(ResultOf(row));
    return results;
}

FileResult TerminalView::ResultOf(int row) const {
    FileResult result;
    result.File = list_.Row(row).Caption;
    result.Result = list_.Text(row, lcProgress);
    result.Reason = list_.Row(row).FailReason;
    // Uses find() because this method is const and [] would add an entry; a row without any event
    // has no state, which leaves its output and log tail empty.
    if (auto it = rows_.find(row); it != rows_.end()) {
        result.Output = it->second.Output;
        result.LogTail = it->second.LogTail;
    }
    if (result.Result != kStatusDone && result.Result != kStatusFail &&
        result.Result != kStatusAbort && result.Result != kStatusSkip) {
        // Never reached (the batch was stopped) or still showing "Error" from adding.
        const bool unreadable = result.Result == kStatusError;
        // A status other than the four final ones is mapped: kStatusError to a failure, the rest
        // to an abort. A reason the list already gives is kept.
        result.Result = unreadable ? kStatusFail : kStatusAbort;
        if (result.Reason.empty())
            result.Reason = unreadable ? "the file cannot be read" : "not started";
    }
    // Stands after the mapping so that rows just turned into failures lose their output as well.
    if (result.Result == kStatusFail) result.Output.clear();
    return result;
}

std::string SummaryTable(const std::vector<FileResult>& results, const std::string& outputFolder) {
    // Names as a terminal may show them (the table goes to one as often as not).
    std::vector<FileResult> shown = results;
    // The trailing slash keeps a sibling out: "/out2/a.mp4" does not start with "/out/".
    const std::string folder = outputFolder.empty() ? "" : IncludeTrailingSlash(outputFolder);
    for (FileResult& r : shown) {
        r.File = TerminalText(r.File);
        const bool inside = !folder.empty() && r.Output.rfind(folder, 0) == 0;
        r.Output =
            TerminalText(inside ? r.Output.substr(folder.size()) : ExtractFileName(r.Output));
        r.Reason = TerminalText(r.Reason);
        for (std::string& line : r.LogTail) line = TerminalText(line);
    }
    // The widths start at the lengths of the headings "File" and "Output" and grow to the longest
    // shown text.
    size_t fileWidth = 4;
    size_t outputWidth = 6;
    for (const auto& r : shown) {
        fileWidth = std::max(fileWidth, r.File.size());
        outputWidth = std::max(outputWidth, r.Output.size());
    }
    auto pad = [](std::string text, size_t width) {
        text.resize(std::max(text.size(), width), ' ');
        return text;
    };
    std::string table =
        pad("File", fileWidth) + "  Result  " + pad("Output", outputWidth) + "  Reason\n";
    int done = 0;
    int skipped = 0;
    for (const auto& r : shown) {
        std::string line = pad(r.File, fileWidth) + "  " + pad(r.Result, 6) + "  " +
                           pad(r.Output, outputWidth) + "  " + r.Reason;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        table += line + "\n";
        // Why it failed, in the engine's own words.
        if (r.Result == kStatusFail)
            for (const std::string& logLine : r.LogTail) table += "    | " + logLine + "\n";
        // Failed and aborted files are in the total but in neither count.
        done += r.Result == kStatusDone ? 1 : 0;
        skipped += r.Result == kStatusSkip ? 1 : 0;
    }
    table += std::to_string(done) + " of " + std::to_string(results.size()) + " file(s) converted";
    table += skipped > 0 ? ", " + std::to_string(skipped) + " skipped.\n" : std::string(".\n");
    return table;
}

namespace {

// A text member; a text that is not UTF-8 (file names are bytes) is written with U+FFFD for
// each stray byte, and its exact bytes follow as "<name>_bytes", an array of numbers.
void SetText(JsonValue& object, const std::string& name, const std::string& text) {
    if (IsValidUtf8(text)) {
        object.Set(name, JsonValue::MakeString(text));
        return;
    }
    object.Set(name, JsonValue::MakeString(ReplaceInvalidUtf8(text)));
    JsonValue bytes = JsonValue::MakeArray();
    // The cast keeps bytes above 0x7F positive where char is signed: 0xE9 is written as 233, not
    // -23.
    for (const char c : text)
        bytes.Elements().push_back(JsonValue::MakeInteger(static_cast<unsigned char>(c)));
    object.Set(name + "_bytes", std::move(bytes));
}

// A byte count, or null when unknown (negative).
JsonValue Count(int64_t value) {
    return value < 0 ? JsonValue() : JsonValue::MakeInteger(value);
}

// A real number with three decimals at most, or null when unknown (negative).
JsonValue Seconds(double value) {
    if (value < 0) return JsonValue();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    // Zeros go first, then a bare point: "29.970" becomes "29.97" and "25.000" becomes "25". The
    // point stops the first step, so "100.000" keeps its own zeros.
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return JsonValue::MakeNumberText(text);
}

}  // namespace

std::string JsonResults(const std::vector<FileResult>& results) {
    std::string out;
    for (const auto& r : results) out += JsonResultLine(r);
    return out;
}

std::string JsonResultLine(const FileResult& r) {
    JsonValue object = JsonValue::MakeObject();
    SetText(object, "file", r.File);
    object.Set("result", JsonValue::MakeString(r.Result));
    // Covers a result whose status became a failure after ResultOf as well.
    SetText(object, "output", r.Result == kStatusFail ? std::string() : r.Output);
    SetText(object, "reason", r.Reason);
    // ResultOf leaves both sets of facts at their defaults, so figures nobody filled in are
    // written as null.
    object.Set("input_size", Count(r.InputFacts.Size));
    object.Set("input_duration", Seconds(r.InputFacts.Duration));
    object.Set("input_frame_rate", Seconds(r.InputFacts.FrameRate));
    object.Set("output_size", Count(r.OutputFacts.Size));
    object.Set("output_duration", Seconds(r.OutputFacts.Duration));
    return WriteJsonLine(object) + "\n";
}

}  // namespace vellasto::cli

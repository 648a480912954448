// The file list: the batch, one row per input file. A row has a caption (the input path), a
// check box and six column texts; the driver writes the status columns, the format choice the
// "Output" column. A front end shows the rows and listens for changes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vellasto {

// Columns after the caption, in display order.
enum TListColumn { lcVideoSize, lcFrameRate, lcDuration, lcOutput, lcProgress, lcFrames };
inline constexpr int kListColumnCount = 6;

enum class ColumnAlignment { Left, Centre };

struct ListColumnInfo {
    const char* Caption;
    int Width;  // pixels
    ColumnAlignment Alignment;
};

// The caption column first, then the six columns of TListColumn.
extern const std::array<ListColumnInfo, kListColumnCount + 1> kListColumns;

// What the probe found about the first video stream, kept for the letterbox rule.
struct SourcePicture {
    int Width = 0;  // 0 when unknown or without video
    int Height = 0;
    int AspectNum = 0;  // display aspect; 0 when unknown (then Width:Height)
    int AspectDen = 0;
};

struct FileRow {
    std::string Caption;  // the input path as it was chosen
    bool Checked = true;
    std::array<std::string, kListColumnCount> Columns;
    SourcePicture Source;
    // Why the row's last conversion failed (empty otherwise); not a column.
    std::string FailReason;
};

class FileList {
public:
    // What changed: a row (index), rows appended, rows removed, everything.
    enum class Change { Row, Inserted, Removed, Reset };
    using Listener = std::function<void(Change change, int row)>;

    int Count() const { return static_cast<int>(rows_.size()); }
    const FileRow& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }
    const std::string& Text(int row, TListColumn column) const;

    // Appends a row and returns its index.
    int Add(FileRow row);
    void Delete(int index);
    void Clear();

    void SetText(int row, TListColumn column, const std::string& text);
    void SetChecked(int row, bool checked);
    void SetFailReason(int row, const std::string& reason);
    void SetAllChecked(bool checked);
    // Writes `text` into one column of every row (Progress emptied, Output rewritten).
    void SetColumnOfAllRows(TListColumn column, const std::string& text);

    // Set while files are being added: Start, Remove and Clear leave the list alone then.
    bool AddFilesBusy() const { return addFilesBusy_; }
    void SetAddFilesBusy(bool busy) { addFilesBusy_ = busy; }

    // One listener (the window's view); called on the thread that changes the list.
    void SetListener(Listener listener) { listener_ = std::move(listener); }

private:
    void Notify(Change change, int row);

    std::vector<FileRow> rows_;
    bool addFilesBusy_ = false;
    Listener listener_;
};

}  // namespace vellasto

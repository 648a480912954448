/*
 * Holds the batch's rows and reports changes to a single listener, after the change is made, so
 * that the listener reads the new state. Edits to one row name its index; edits to the whole list
 * send one Reset with -1 instead of an event per row. Edits by index ignore one that is out of
 * range, while reads through Row throw.
 */
#include "app/core/file_list.h"

namespace vellasto {

// The caption takes entry 0, so the entry of a TListColumn is its value plus one: lcProgress is 4
// and "Progress" is entry 5.
const std::array<ListColumnInfo, kListColumnCount + 1> kListColumns = {{
    {"Video File Name", 310, ColumnAlignment::Left},
    {"Video Size", 90, ColumnAlignment::Centre},
    {"FrameRate", 80, ColumnAlignment::Centre},
    {"Duration", 60, ColumnAlignment::Centre},
    {"Output", 65, ColumnAlignment::Centre},
    {"Progress", 57, ColumnAlignment::Centre},
    {"Frames", 60, ColumnAlignment::Centre},
}};

const std::string& FileList::Text(int row, TListColumn column) const {
    return Row(row).Columns[static_cast<size_t>(column)];
}

int FileList::Add(FileRow row) {
    rows_.push_back(std::move(row));
    const int index = Count() - 1;
    Notify(Change::Inserted, index);
    return index;
}

void FileList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    rows_.erase(rows_.begin() + index);
    // The row is already gone by now; the index tells where it stood.
    Notify(Change::Removed, index);
}

void FileList::Clear() {
    rows_.clear();
    Notify(Change::Reset, -1);
}

void FileList::SetText(int row, TListColumn column, const std::string& text) {
    if (row < 0 || row >= Count()) return;
    std::string& cell = rows_[static_cast<size_t>(row)].Columns[static_cast<size_t>(column)];
    // Equal text sends no event, so writing the same status again costs the listener nothing.
    if (cell == text) return;
    cell = text;
    Notify(Change::Row, row);
}

void FileList::SetChecked(int row, bool checked) {
    if (row < 0 || row >= Count() || rows_[static_cast<size_t>(row)].Checked == checked) return;
    rows_[static_cast<size_t>(row)].Checked = checked;
    Notify(Change::Row, row);
}

void FileList::SetFailReason(int row, const std::string& reason) {
    if (row < 0 || row >= Count()) return;
    rows_[static_cast<size_t>(row)].FailReason = reason;
    Notify(Change::Row, row);
}

void FileList::SetAllChecked(bool checked) {
    for (auto& row : rows_) row.Checked = checked;
    Notify(Change::Reset, -1);
}

void FileList::SetColumnOfAllRows(TListColumn column, const std::string& text) {
    for (auto& row : rows_) row.Columns[static_cast<size_t>(column)] = text;
    Notify(Change::Reset, -1);
}

void FileList::Notify(Change change, int row) {
    if (listener_) listener_(change, row);
}

}  // namespace vellasto

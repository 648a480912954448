/*
 * Shows the core's file list in a Qt view without copying the rows. Cell data is read from the
 * list on request, while changes arrive through the list's listener and are turned into model
 * signals by ListChanged. The list has already changed by then, so rows_ holds the count last
 * announced to the view and moves on only between the matching begin and end calls.
 */
#include "app/gui/file_list_model.h"

#include "app/core/list_texts.h"

namespace vellasto {

FileListModel::FileListModel(FileList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), rows_(list.Count()) {
    // The listener captures this model, so the destructor has to take it out of the list again.
    list_.SetListener([this](FileList::Change change, int row) { ListChanged(change, row); });
}

FileListModel::~FileListModel() {
    list_.SetListener({});
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // Items of a table have no children, so a valid parent gives 0. The count comes from rows_,
    // since the view must still see the old number while a change is being announced.
    return parent.isValid() ? 0 : rows_;
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kListColumns.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // After a removal the list is shorter than rows_ for a moment; a request for the vanished row
    // gets an empty value.
    if (!index.isValid() || index.row() >= list_.Count()) return {};
    const FileRow& row = list_.Row(index.row());
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            if (column == 0) return QString::fromStdString(row.Caption);
            // Columns leaves out the caption, so model column 3 reads Columns[2].
            return QString::fromStdString(row.Columns[static_cast<size_t>(column - 1)]);
        case Qt::CheckStateRole:
            if (column == 0) return row.Checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            return kListColumns[static_cast<size_t>(column)].Alignment == ColumnAlignment::Left
                       ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                       : QVariant(Qt::AlignCenter);
        case Qt::ToolTipRole: {
            // A failed or unreadable row tells why; the caption shows the whole path.
            if (column == 0) return QString::fromStdString(row.Caption);
            // lcProgress indexes Columns directly, while ColumnOf adds 1 for the caption column.
            const std::string& status = row.Columns[lcProgress];
            if (column == ColumnOf(lcProgress) &&
                (status == kStatusFail || status == kStatusError) && !row.FailReason.empty())
                return QString::fromStdString(row.FailReason);
            return {};
        }
        default:
            return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    // Only Qt::Checked ticks the row; a partly checked value would untick it.
    list_.SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(kListColumns.size()))
        return {};
    if (role == Qt::DisplayRole) return QString(kListColumns[static_cast<size_t>(section)].Caption);
    if (role == Qt::TextAlignmentRole)
        return kListColumns[static_cast<size_t>(section)].Alignment == ColumnAlignment::Left
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignCenter);
    return {};
}

void FileListModel::ListChanged(FileList::Change change, int row) {
    // The list has already changed when it tells: the view is told in the same breath,
    // before it can ask for data.
    const int lastColumn = columnCount() - 1;
    switch (change) {
        case FileList::Change::Row:
            emit dataChanged(index(row, 0), index(row, lastColumn));
            break;
        case FileList::Change::Inserted:
            beginInsertRows({}, row, row);
            // rows_ changes between begin and end, because Qt expects rowCount() to give the old
            // count before and the new one after.
            rows_ = list_.Count();
            endInsertRows();
            break;
        case FileList::Change::Removed:
            beginRemoveRows({}, row, row);
            rows_ = list_.Count();
            endRemoveRows();
            break;
        case FileList::Change::Reset:
            // With an unchanged count the cells are reported as changed, which keeps the
            // selection; a differing count needs a full reset. An empty list has no last row to
            // name, so nothing is emitted for it.
            if (rows_ == list_.Count()) {
                if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, lastColumn));
            } else {
                beginResetModel();
                rows_ = list_.Count();
                endResetModel();
            }
            break;
    }
}

}  // namespace vellasto

// The file list as a Qt table model: the caption column with the row's check box, then the
// six text columns. Changes of the core's FileList arrive through its listener; a rewrite of
// a whole column is reported as changed data (not a reset), so the view keeps its selection.
#pragma once

#include <QAbstractTableModel>

#include "app/core/file_list.h"

namespace vellasto {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FileListModel(FileList& list, QObject* parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Model column of a list column (the caption is column 0).
    static int ColumnOf(TListColumn column) { return static_cast<int>(column) + 1; }

private:
    void ListChanged(FileList::Change change, int row);

    FileList& list_;
    int rows_ = 0;  // the row count the view knows
};

}  // namespace vellasto

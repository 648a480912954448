// What the preview pane needs from the main window. The window provides it; tests use a
// stand-in.
#pragma once

#include <QString>

namespace vellasto {

class PreviewWindowLink {
public:
    virtual ~PreviewWindowLink() = default;
    // A batch runs: the preview's buttons do nothing.
    virtual bool BatchActive() const = 0;
    // The output folder check of the batch, with its messages and folder dialog.
    virtual bool CheckOutputFolder() = 0;
    virtual QString OutputFolderText() const = 0;
    virtual int SelectedRow() const = 0;  // -1 when none
    virtual QString RowFileName(int row) const = 0;
    virtual int RowCount() const = 0;
    // A short message in the window's status bar (where a snapshot went, why none was taken).
    virtual void ShowStatusMessage(const QString& text) = 0;
};

}  // namespace vellasto

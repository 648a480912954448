// The help page in a window of the program's own, for desktops where no browser can be
// started: the page ships with the program and a text browser shows it, links inside the page
// included.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace vellasto {

class WindowDialogs;

class THelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent);

    // Shows `file` (an HTML page); false when it cannot be read.
    bool Load(const QString& file);

    QTextBrowser* Browser = nullptr;
};

// Help › Open Help File: the page `file` in the desktop's browser; when none can be started,
// in the program's own help window (one, raised again on later calls). A page that is not
// there is a message.
void OpenHelpPage(QWidget* parent, WindowDialogs& dialogs, const QString& file);

}  // namespace vellasto

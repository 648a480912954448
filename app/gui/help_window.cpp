/*
 * Opens the help page in the desktop's browser, or failing that in a text browser window of the
 * program. OpenHelpPage tries the desktop first, then looks for a help window among the parent's
 * children and creates one if there is none. Closing that window merely hides it, so the next call
 * finds it again.
 */
#include "app/gui/help_window.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/gui/window_dialogs.h"

namespace vellasto {
namespace {

constexpr int kHelpWindowWidth = 760;
constexpr int kHelpWindowHeight = 600;

}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Vellasto Help"));
    // A window of its own beside the main window, not a dialog that blocks it.
    setModal(false);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Anchors inside the page move within it; addresses outside go to the desktop.
    Browser->setOpenLinks(true);
    Browser->setOpenExternalLinks(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Qt gives the Close button the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Browser, 1);
    layout->addWidget(buttons);
    resize(kHelpWindowWidth, kHelpWindowHeight);
}

bool THelpWindow::Load(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) return false;
    Browser->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    // A page that yields no content counts as not loaded, and the caller then shows its message.
    if (Browser->document()->isEmpty()) return false;
    const QString title = Browser->documentTitle();
    // A page without a title leaves the window's title as it is.
    if (!title.isEmpty()) setWindowTitle(title);
    return true;
}

void OpenHelpPage(QWidget* parent, WindowDialogs& dialogs, const QString& file) {
    if (QFileInfo::exists(file) && dialogs.OpenUrl(file)) return;
    // Without a parent there is nothing to search, so a new window is made.
    auto* window = parent ? parent->findChild<THelpWindow*>() : nullptr;
    if (!window) window = new THelpWindow(parent);
    if (!window->Load(file)) {
        dialogs.Information(parent,
                            QStringLiteral("The help page \"%1\" cannot be opened.").arg(file));
        return;
    }
    window->show();
    // show() alone would leave an already open window behind the others.
    window->raise();
    window->activateWindow();
}

}  // namespace vellasto

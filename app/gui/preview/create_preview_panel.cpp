/*
 * Builds the preview pane for the main window and ties the two together in both directions. The
 * pane asks the window for its state through an adapter that forwards to TForm1, while signals of
 * the window call the pane's handlers. The pane owns the adapter, but the adapter holds the window
 * only by reference, so the window has to outlive the pane's use of it.
 */
#include "app/gui/preview/create_preview_panel.h"

#include <QAction>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/gui/main_window.h"
#include "app/gui/preview/preview_panel.h"
#include "app/gui/preview/preview_window_link.h"

namespace vellasto {
namespace {

// Long enough to read a folder's path.
constexpr int kStatusMessageMs = 15000;

class MainWindowLink : public PreviewWindowLink {
public:
    explicit MainWindowLink(TForm1& window) : window_(window) {}
    bool BatchActive() const override { return window_.BatchActive(); }
    bool CheckOutputFolder() override { return window_.CheckOutputFolder(); }
    QString OutputFolderText() const override { return window_.OutputFolderText(); }
    int SelectedRow() const override { return window_.SelectedRow(); }
    QString RowFileName(int row) const override { return window_.RowFileName(row); }
    int RowCount() const override { return window_.List().Count(); }
    void ShowStatusMessage(const QString& text) override {
        window_.statusBar()->showMessage(text, kStatusMessageMs);
    }

private:
    TForm1& window_;
};

// Owns the link for as long as the panel lives.
class LinkedPreviewPanel : public TPreviewPanel {
public:
    // The base is constructed before link_, so *link is read before the pointer is moved; the
    // object itself stays where it is and the base's reference remains valid. On destruction link_
    // goes before the base destructor runs, so ~TPreviewPanel must not use window_.
    LinkedPreviewPanel(std::unique_ptr<MainWindowLink> link, QWidget* host)
        : TPreviewPanel(*link, host), link_(std::move(link)) {}

private:
    std::unique_ptr<MainWindowLink> link_;
};

}  // namespace

TPreviewPanel* CreatePreviewPanel(TForm1& window, QWidget* host) {
    auto* panel = new LinkedPreviewPanel(std::make_unique<MainWindowLink>(window), host);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    // The panel is the context object of these connections, so Qt drops them when it is destroyed.
    QObject::connect(&window, &TForm1::PreviewStopRequested, panel,
                     [panel] { panel->StopPreviewRequested(); });
    QObject::connect(&window, &TForm1::RowSelected, panel,
                     [panel](int row) { panel->ListView1SelectItem(row); });
    QObject::connect(&window, &TForm1::RowsRemoved, panel, [panel] { panel->RowsRemoved(); });
    QObject::connect(&window, &TForm1::WindowClosing, panel, [panel] { panel->WindowClosing(); });
    QObject::connect(&window, &TForm1::BatchRunningChanged, panel,
                     [panel](bool running) { panel->SetBatchRunning(running); });
    if (QAction* play = window.PlaySelectedFileAction())
        QObject::connect(play, &QAction::triggered, panel,
                         [panel] { panel->PlaySelectedFile1Click(); });
    return panel;
}

}  // namespace vellasto

// Pictures of the preview pane for the documentation and for looking at: a file playing, the
// same file paused in its middle with the time shown, the Volume button's menu open, a file
// with sound only, and the pane during a batch.
// Usage: preview_screenshots <media file> <output folder> [sound-only file]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "app/gui/preview/preview_panel.h"
#include "app/gui/preview/preview_window_link.h"
#include "codecs/codec_libraries.h"

namespace {

class OneFileWindow : public vellasto::PreviewWindowLink {
public:
    explicit OneFileWindow(QString file) : file_(std::move(file)) {}
    void SetFile(QString file) { file_ = std::move(file); }
    bool BatchActive() const override { return false; }
    bool CheckOutputFolder() override { return true; }
    QString OutputFolderText() const override { return QDir::tempPath(); }
    int SelectedRow() const override { return 0; }
    QString RowFileName(int) const override { return file_; }
    int RowCount() const override { return 1; }
    void ShowStatusMessage(const QString&) override {}

private:
    QString file_;
};

void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: preview_screenshots <media file> <output folder>\n");
        return 2;
    }
    if (!vellasto::LoadCodecLibraries("")) return 1;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);

    OneFileWindow window(QString::fromLocal8Bit(argv[1]));
    QWidget host;
    host.setWindowTitle(QStringLiteral("Preview"));
    host.setStyleSheet(QStringLiteral("background: palette(window);"));
    vellasto::PreviewPanelServices services;
    services.AudioOutput = vellasto::MakeSilentAudioOutput;
    auto* panel = new vellasto::TPreviewPanel(window, &host, services);
    host.resize(panel->sizeHint());
    host.show();
    panel->ButtonPlayClick();
    Wait(1500);
    panel->ButtonPauseClick();
    Wait(200);
    const QPixmap playing = host.grab();
    QStringList saved;
    const auto save = [&](const QPixmap& picture, const char* name) {
        const QString path = folder + "/" + name;
        if (picture.save(path)) saved << path;
    };
    save(playing, "preview-playing.png");

    // Paused in the middle of the file: the picture there and the time beside the seek bar.
    panel->DSTrackBar1->setValue(panel->DSTrackBar1->maximum() / 2);
    Wait(800);
    save(host.grab(), "preview-with-time.png");

    panel->HalfVolume1Click();
    panel->ButtonVolumeClick();
    Wait(300);
    const QPixmap menu = panel->PopupMenuSpeaker->grab();
    const QPoint menuAt = panel->PopupMenuSpeaker->pos() - host.mapToGlobal(QPoint(0, 0));
    const QRect area = QRect(QPoint(0, 0), playing.size()).united(QRect(menuAt, menu.size()));
    QPixmap composed(area.size());
    composed.fill(QColor(220, 220, 220));
    QPainter painter(&composed);
    painter.drawPixmap(-area.topLeft(), host.grab());
    painter.drawPixmap(menuAt - area.topLeft(), menu);
    painter.end();
    save(composed, "preview-volume-menu.png");
    panel->PopupMenuSpeaker->hide();

    if (argc > 3) {
        // Stopped first, as another row's selection would: Play then loads the new file.
        panel->ButtonStopClick();
        window.SetFile(QString::fromLocal8Bit(argv[3]));
        panel->ButtonPlayClick();
        Wait(1200);
        save(host.grab(), "preview-audio-only.png");
    }
    panel->SetBatchRunning(true);
    Wait(200);
    save(host.grab(), "preview-during-batch.png");
    for (const QString& path : saved) std::printf("%s\n", qPrintable(path));
    return 0;
}

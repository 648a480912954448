// Pictures of the preview pane for the documentation and for looking at: a file playing, and
// the Volume button's menu open. Usage: preview_screenshots <media file> <output folder>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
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
    playing.save(folder + "/preview-playing.png");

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
    composed.save(folder + "/preview-volume-menu.png");
    panel->PopupMenuSpeaker->hide();
    std::printf("%s/preview-playing.png\n%s/preview-volume-menu.png\n", argv[2], argv[2]);
    return 0;
}

/*
 * Shows either the latest video picture or the name of a sound-only file on a black pane. The
 * player asks for a fitting size, then hands over pictures from its own thread; each is stored
 * under a mutex and a repaint is queued for the UI thread. The sound-only name takes precedence
 * over a stored picture and is touched on the UI thread alone, so it needs no lock.
 */
#include "app/gui/preview/video_window.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/gui/preview/button_pictures.h"

namespace vellasto {
namespace {

constexpr int kSoundSymbolSize = 56;
constexpr int kSoundNameGap = 6;

}  // namespace

PictureSize FitIntoPane(int width, int height, double pixelAspect) {
    // An unknown size gives an empty result and avoids a division by zero below.
    if (width <= 0 || height <= 0) return {};
    const double shownWidth = width * (pixelAspect > 0 ? pixelAspect : 1.0);
    const double scale =
        std::min(kVideoWindowWidth / shownWidth, double(kVideoWindowHeight) / height);
    // For 1920 x 1080 with square pixels the width decides: the scale is 170 / 1920, giving 170 x
    // 96. The lower bound of 1 keeps very flat or narrow pictures from vanishing.
    return {std::clamp(static_cast<int>(std::lround(shownWidth * scale)), 1, kVideoWindowWidth),
            std::clamp(static_cast<int>(std::lround(height * scale)), 1, kVideoWindowHeight)};
}

TVideoWindow::TVideoWindow(QWidget* parent) : QWidget(parent) {
    setFixedSize(kVideoWindowWidth, kVideoWindowHeight);
    // Tells Qt that paintEvent covers every pixel, which is why painting begins by filling the
    // whole pane.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

PictureSize TVideoWindow::DisplaySize(int videoWidth, int videoHeight, double pixelAspect) {
    return FitIntoPane(videoWidth, videoHeight, pixelAspect);
}

void TVideoWindow::ShowPicture(DisplayPicture picture) {
    // The image owns the pixels from here on; painting happens on the UI thread.
    auto* pixels = new std::vector<uint8_t>(std::move(picture.pixels));
    // QImage only wraps the buffer; the cleanup function deletes the vector when the last image
    // sharing it goes.
    QImage image(
        pixels->data(), picture.width, picture.height, picture.stride, QImage::Format_RGB32,
        [](void* data) { delete static_cast<std::vector<uint8_t>*>(data); }, pixels);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        image_ = std::move(image);
    }
    // Widgets may only be updated on the UI thread, so the call is queued there.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void TVideoWindow::ClearPicture() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        image_ = QImage();
    }
    soundOnlyName_.clear();
    setToolTip(QString());
    update();
}

void TVideoWindow::ShowSoundOnly(const QString& fileName) {
    soundOnlyName_ = QFileInfo(fileName).fileName();
    setToolTip(fileName);
    update();
}

QImage TVideoWindow::CurrentImage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A deep copy, so the caller's image shares no pixels with the one the video thread replaces.
    return image_.copy();
}

void TVideoWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!soundOnlyName_.isEmpty()) {
        PaintSoundOnly(painter);
        return;
    }
    // Held while drawing, so ShowPicture waits rather than replacing the image in use.
    std::lock_guard<std::mutex> lock(mutex_);
    if (image_.isNull()) return;
    const QPoint at((width() - image_.width()) / 2, (height() - image_.height()) / 2);
    painter.drawImage(at, image_);
}

void TVideoWindow::PaintSoundOnly(QPainter& painter) {
    // The speaker in light grey on the black pane, the name below it, elided in the middle so
    // that both its start and its extension stay readable.
    const QImage speaker = SpeakerPixmap(SpeakerPicture::spkFull, kSoundSymbolSize).toImage();
    QImage light(speaker.size(), QImage::Format_ARGB32_Premultiplied);
    light.fill(QColor(210, 210, 210));
    {
        QPainter mask(&light);
        // Keeps the grey only where the speaker picture is opaque, which recolours it whatever its
        // own colours are.
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.drawImage(0, 0, speaker);
    }
    const int textHeight = painter.fontMetrics().height();
    // Centres symbol, gap and text as one block: with a text height of 15 it starts at (141 - 56 -
    // 6 - 15) / 2 = 32.
    const int top = (height() - light.height() - kSoundNameGap - textHeight) / 2;
    painter.drawImage((width() - light.width()) / 2, top, light);
    painter.setPen(QColor(230, 230, 230));
    const int margin = 4;
    const QString name =
        painter.fontMetrics().elidedText(soundOnlyName_, Qt::ElideMiddle, width() - 2 * margin);
    painter.drawText(
        QRect(margin, top + light.height() + kSoundNameGap, width() - 2 * margin, textHeight),
        Qt::AlignHCenter | Qt::AlignTop, name);
}

}  // namespace vellasto

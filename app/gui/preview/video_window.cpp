#include "app/gui/preview/video_window.h"

#include <QMetaObject>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vellasto {

PictureSize FitIntoPane(int width, int height, double pixelAspect) {
    if (width <= 0 || height <= 0) return {};
    const double shownWidth = width * (pixelAspect > 0 ? pixelAspect : 1.0);
    const double scale =
        std::min(kVideoWindowWidth / shownWidth, double(kVideoWindowHeight) / height);
    return {std::clamp(static_cast<int>(std::lround(shownWidth * scale)), 1, kVideoWindowWidth),
            std::clamp(static_cast<int>(std::lround(height * scale)), 1, kVideoWindowHeight)};
}

TVideoWindow::TVideoWindow(QWidget* parent) : QWidget(parent) {
    setFixedSize(kVideoWindowWidth, kVideoWindowHeight);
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
    QImage image(
        pixels->data(), picture.width, picture.height, picture.stride, QImage::Format_RGB32,
        [](void* data) { delete static_cast<std::vector<uint8_t>*>(data); }, pixels);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        image_ = std::move(image);
    }
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void TVideoWindow::ClearPicture() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        image_ = QImage();
    }
    update();
}

QImage TVideoWindow::CurrentImage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return image_.copy();
}

void TVideoWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    std::lock_guard<std::mutex> lock(mutex_);
    if (image_.isNull()) return;
    const QPoint at((width() - image_.width()) / 2, (height() - image_.height()) / 2);
    painter.drawImage(at, image_);
}

}  // namespace vellasto

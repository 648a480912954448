// The preview pane: 170 x 141 pixels, black, the picture scaled into it with its aspect
// kept. It receives pictures from the player's video thread and paints the latest one. A file
// with sound only shows its name under a speaker instead.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <mutex>

#include "preview/frame_sink.h"

class QPainter;

namespace vellasto {

constexpr int kVideoWindowWidth = 170;
constexpr int kVideoWindowHeight = 141;

// The largest size of `width` x `height` pixels of `pixelAspect` that fits the pane.
PictureSize FitIntoPane(int width, int height, double pixelAspect);

class TVideoWindow : public QWidget, public FrameSink {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget* parent = nullptr);

    // FrameSink; called on the player's video thread.
    PictureSize DisplaySize(int videoWidth, int videoHeight, double pixelAspect) override;
    void ShowPicture(DisplayPicture picture) override;

    // Back to black (the player was closed); also ends the sound-only face.
    void ClearPicture();
    // A file without pictures plays: its name under a speaker until ClearPicture.
    void ShowSoundOnly(const QString& fileName);
    // The name shown for a sound-only file (empty otherwise).
    QString SoundOnlyName() const { return soundOnlyName_; }
    // The picture painted now (null when black); for tests.
    QImage CurrentImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintSoundOnly(QPainter& painter);

    mutable std::mutex mutex_;
    QImage image_;
    QString soundOnlyName_;  // UI thread only
};

}  // namespace vellasto

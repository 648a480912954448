// The pictures of the preview's buttons, drawn here: play, pause, stop, snapshot and the
// three speakers of the Volume button.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "app/gui/preview/preview_volume_levels.h"

namespace vellasto {

constexpr int kButtonPictureSize = 20;

// The speaker of the Volume button; larger sizes draw the same picture larger.
QPixmap SpeakerPixmap(SpeakerPicture picture, int size = kButtonPictureSize);
QIcon PlayIcon();
QIcon PauseIcon();
QIcon StopIcon();
QIcon SnapshotIcon();

}  // namespace vellasto

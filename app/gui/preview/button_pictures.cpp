/*
 * Paints the preview's button pictures in code, from shapes given in coordinates of one small grid
 * centred on (10, 10). The speaker can be drawn at other sizes by scaling that grid; the icons are
 * drawn at the grid's own size.
 */
#include "app/gui/preview/button_pictures.h"

#include "app/gui/painting.h"

namespace vellasto {
namespace {

const QColor kInk(40, 40, 40);
const QColor kAccent(30, 110, 200);

// The outlines, in the square of a button picture.
constexpr QPointF kSpeakerBody[] = {{2, 7.5}, {5.5, 7.5},  {10, 3},
                                    {10, 17}, {5.5, 12.5}, {2, 12.5}};
constexpr QPointF kPlayTriangle[] = {{6, 4}, {16, 10}, {6, 16}};

// Qt counts arc angles in sixteenths of a degree from three o'clock, so this is a quarter circle
// from -45 to +45 degrees, opening to the right of the speaker. Radius 4 reaches x = 14, radius
// 7.5 reaches 17.5.
void Wave(QPainter& p, double radius) {
    p.setPen(QPen(kAccent, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF box(10 - radius, 10 - radius, 2 * radius, 2 * radius);
    p.drawArc(box, -45 * 16, 90 * 16);
}

}  // namespace

// The scale also applies to pen widths, so lines keep their proportion to the shape; the casts
// keep the ratio from being cut to a whole number.
QPixmap SpeakerPixmap(SpeakerPicture picture, int size) {
    return DrawPicture(size, [picture, size](QPainter& p) {
        // Drawn on the button's grid, scaled to the size asked for.
        p.scale(double(size) / kButtonPictureSize, double(size) / kButtonPictureSize);
        FillShape(p, Qt::NoPen, kInk, kSpeakerBody);
        switch (picture) {
            case SpeakerPicture::spkMute:
                p.setPen(QPen(QColor(200, 30, 30), 1.8, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(12.5, 7), QPointF(18, 13));
                p.drawLine(QPointF(18, 7), QPointF(12.5, 13));
                break;
            case SpeakerPicture::spkHalf:
                Wave(p, 4);
                break;
            case SpeakerPicture::spkFull:
                Wave(p, 4);
                Wave(p, 7.5);
                break;
        }
    });
}

QIcon PlayIcon() {
    return QIcon(DrawPicture(kButtonPictureSize,
                             [](QPainter& p) { FillShape(p, Qt::NoPen, kInk, kPlayTriangle); }));
}

// The bars span x 5 to 8.5 and 11.5 to 15, which leaves a gap of 3 centred on 10.
QIcon PauseIcon() {
    return QIcon(DrawPicture(kButtonPictureSize, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(5, 4, 3.5, 12));
        p.drawRect(QRectF(11.5, 4, 3.5, 12));
    }));
}

QIcon StopIcon() {
    return QIcon(DrawPicture(kButtonPictureSize, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(5, 5, 10, 10));
    }));
}

QIcon SnapshotIcon() {
    return QIcon(DrawPicture(kButtonPictureSize, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(2, 6, 16, 11), 2, 2);
        p.drawRect(QRectF(7, 4, 6, 3));
        // The order matters: the smaller disc covers the middle of the white one and leaves a ring
        // 1.4 wide.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(10, 11.5), 3.6, 3.6);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(10, 11.5), 2.2, 2.2);
    }));
}

}  // namespace vellasto

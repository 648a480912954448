#include "app/gui/preview/button_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace vellasto {
namespace {

const QColor kInk(40, 40, 40);
const QColor kAccent(30, 110, 200);

QPixmap Draw(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kButtonPictureSize, kButtonPictureSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

void SpeakerBody(QPainter& p) {
    QPainterPath body;
    body.moveTo(2, 7.5);
    body.lineTo(5.5, 7.5);
    body.lineTo(10, 3);
    body.lineTo(10, 17);
    body.lineTo(5.5, 12.5);
    body.lineTo(2, 12.5);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(body);
}

void Wave(QPainter& p, double radius) {
    p.setPen(QPen(kAccent, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF box(10 - radius, 10 - radius, 2 * radius, 2 * radius);
    p.drawArc(box, -45 * 16, 90 * 16);
}

}  // namespace

QPixmap SpeakerPixmap(SpeakerPicture picture) {
    return Draw([picture](QPainter& p) {
        SpeakerBody(p);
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
    return QIcon(Draw([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(16, 10), QPointF(6, 16)}));
    }));
}

QIcon PauseIcon() {
    return QIcon(Draw([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(5, 4, 3.5, 12));
        p.drawRect(QRectF(11.5, 4, 3.5, 12));
    }));
}

QIcon StopIcon() {
    return QIcon(Draw([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(5, 5, 10, 10));
    }));
}

QIcon SnapshotIcon() {
    return QIcon(Draw([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(2, 6, 16, 11), 2, 2);
        p.drawRect(QRectF(7, 4, 6, 3));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(10, 11.5), 3.6, 3.6);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(10, 11.5), 2.2, 2.2);
    }));
}

}  // namespace vellasto

#include "app/gui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vellasto {

const std::array<ToolIconInfo, 6> kToolIcons = {{
    {ToolIcon::AddFile, "list-add"},
    {ToolIcon::RemoveFile, "list-remove"},
    {ToolIcon::ClearAll, "edit-clear"},
    {ToolIcon::Stop, "process-stop"},
    {ToolIcon::Start, "media-playback-start"},
    {ToolIcon::Browse, "folder-open"},
}};

namespace {

constexpr int kSize = 32;

QPixmap Canvas() {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void DrawDocument(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(QColor(250, 250, 250));
    QPainterPath page;
    page.moveTo(6, 3);
    page.lineTo(19, 3);
    page.lineTo(25, 9);
    page.lineTo(25, 29);
    page.lineTo(6, 29);
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(QColor(150, 150, 150), 1.2));
    for (int y = 13; y <= 25; y += 4) p.drawLine(10, y, 21, y);
}

void DrawBadge(QPainter& p, const QColor& colour, bool plus) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(15, 15, 16, 16));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 23), QPointF(27, 23));
    if (plus) p.drawLine(QPointF(23, 19), QPointF(23, 27));
}

QPixmap Draw(ToolIcon icon) {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
        case ToolIcon::AddFile:
            DrawDocument(p);
            DrawBadge(p, QColor(46, 139, 60), true);
            break;
        case ToolIcon::RemoveFile:
            DrawDocument(p);
            DrawBadge(p, QColor(196, 60, 40), false);
            break;
        case ToolIcon::ClearAll: {
            // A broom sweeping.
            p.setPen(QPen(QColor(120, 80, 40), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(25, 4), QPointF(15, 18));
            p.setPen(QPen(QColor(160, 120, 40), 1.5));
            p.setBrush(QColor(225, 180, 70));
            QPainterPath head;
            head.moveTo(11, 16);
            head.lineTo(19, 21);
            head.lineTo(14, 29);
            head.lineTo(4, 23);
            head.closeSubpath();
            p.drawPath(head);
            break;
        }
        case ToolIcon::Stop:
            p.setPen(QPen(QColor(140, 30, 20), 1.5));
            p.setBrush(QColor(210, 50, 35));
            p.drawRoundedRect(QRectF(6, 6, 20, 20), 3, 3);
            break;
        case ToolIcon::Start: {
            p.setPen(QPen(QColor(30, 110, 40), 1.5));
            p.setBrush(QColor(60, 170, 70));
            QPainterPath triangle;
            triangle.moveTo(8, 5);
            triangle.lineTo(27, 16);
            triangle.lineTo(8, 27);
            triangle.closeSubpath();
            p.drawPath(triangle);
            break;
        }
        case ToolIcon::Browse: {
            p.setPen(QPen(QColor(150, 110, 30), 1.5));
            p.setBrush(QColor(240, 200, 90));
            QPainterPath folder;
            folder.moveTo(3, 8);
            folder.lineTo(12, 8);
            folder.lineTo(15, 11);
            folder.lineTo(29, 11);
            folder.lineTo(29, 26);
            folder.lineTo(3, 26);
            folder.closeSubpath();
            p.drawPath(folder);
            break;
        }
    }
    return pixmap;
}

}  // namespace

QIcon FallbackToolIcon(ToolIcon icon) {
    return QIcon(Draw(icon));
}

QIcon MakeToolIcon(ToolIcon icon) {
    for (const ToolIconInfo& info : kToolIcons) {
        if (info.Icon == icon) return QIcon::fromTheme(info.ThemeName, FallbackToolIcon(icon));
    }
    return FallbackToolIcon(icon);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        // Film strip.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 48, 64));
        p.drawRoundedRect(QRectF(4, 10, 40, 44), 4, 4);
        p.setBrush(QColor(235, 235, 235));
        for (int y = 14; y < 52; y += 9) {
            p.drawRect(QRectF(7, y, 5, 5));
            p.drawRect(QRectF(36, y, 5, 5));
        }
        p.setBrush(QColor(90, 160, 220));
        p.drawRect(QRectF(15, 15, 18, 34));
        // Arrow out of the strip: converting into something new.
        p.setBrush(QColor(240, 140, 30));
        QPainterPath arrow;
        arrow.moveTo(30, 26);
        arrow.lineTo(46, 26);
        arrow.lineTo(46, 17);
        arrow.lineTo(61, 32);
        arrow.lineTo(46, 47);
        arrow.lineTo(46, 38);
        arrow.lineTo(30, 38);
        arrow.closeSubpath();
        p.drawPath(arrow);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace vellasto

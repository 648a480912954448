/*
 * Supplies the tool bar's icons and the program icon. MakeToolIcon asks the desktop's theme by
 * name and hands over a built-in drawing as the fallback; the drawings are made with plain painter
 * calls in a fixed coordinate square. Tool icons use a 32-unit square, the program icon a 64-unit
 * square that is scaled to each size.
 */
#include "app/gui/icons.h"

#include "app/gui/painting.h"

namespace vellasto {

// Looked up by the Icon field, so the order is free. An icon without an entry here gets its
// built-in drawing.
const std::array<ToolIconInfo, 6> kToolIcons = {{
    {ToolIcon::AddFile, "list-add"},
    {ToolIcon::RemoveFile, "list-remove"},
    {ToolIcon::ClearAll, "edit-clear"},
    {ToolIcon::Stop, "process-stop"},
    {ToolIcon::Start, "media-playback-start"},
    {ToolIcon::Browse, "folder-open"},
}};

namespace {

// The coordinates of the tool drawings are written for this size and are not scaled, so changing
// it alone would crop them or leave a margin.
constexpr int kSize = 32;

// The outlines, in the 32-pixel square of a tool icon.
constexpr QPointF kPage[] = {{6, 3}, {19, 3}, {25, 9}, {25, 29}, {6, 29}};
constexpr QPointF kBroomHead[] = {{11, 16}, {19, 21}, {14, 29}, {4, 23}};
constexpr QPointF kPlayTriangle[] = {{8, 5}, {27, 16}, {8, 27}};
constexpr QPointF kFolder[] = {{3, 8}, {12, 8}, {15, 11}, {29, 11}, {29, 26}, {3, 26}};
// In the program icon's 64-unit square.
constexpr QPointF kArrow[] = {{30, 26}, {46, 26}, {46, 17}, {61, 32}, {46, 47}, {46, 38}, {30, 38}};

void DrawDocument(QPainter& p) {
    FillShape(p, QPen(QColor(90, 90, 90), 1.5), QColor(250, 250, 250), kPage);
    p.setPen(QPen(QColor(150, 150, 150), 1.2));
    // Four text lines, at y = 13, 17, 21 and 25, inside the page outline.
    for (int y = 13; y <= 25; y += 4) p.drawLine(10, y, 21, y);
}

void DrawBadge(QPainter& p, const QColor& colour, bool plus) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The badge covers 15 to 31 in both directions, over the page's lower right corner, so it has
    // to be drawn after the page.
    p.drawEllipse(QRectF(15, 15, 16, 16));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 23), QPointF(27, 23));
    // The upright bar crosses the level one at (23, 23), the centre of the circle; leaving it out
    // turns the plus into a minus.
    if (plus) p.drawLine(QPointF(23, 19), QPointF(23, 27));
}

void Draw(QPainter& p, ToolIcon icon) {
    switch (icon) {
        case ToolIcon::AddFile:
            DrawDocument(p);
            DrawBadge(p, QColor(46, 139, 60), true);
            break;
        case ToolIcon::RemoveFile:
            DrawDocument(p);
            DrawBadge(p, QColor(196, 60, 40), false);
            break;
        case ToolIcon::ClearAll:
            // A broom sweeping.
            p.setPen(QPen(QColor(120, 80, 40), 3, Qt::SolidLine, Qt::RoundCap));
            // The handle is drawn first, so that the broom head covers its lower end.
            p.drawLine(QPointF(25, 4), QPointF(15, 18));
            FillShape(p, QPen(QColor(160, 120, 40), 1.5), QColor(225, 180, 70), kBroomHead);
            break;
        case ToolIcon::Stop:
            p.setPen(QPen(QColor(140, 30, 20), 1.5));
            p.setBrush(QColor(210, 50, 35));
            p.drawRoundedRect(QRectF(6, 6, 20, 20), 3, 3);
            break;
        case ToolIcon::Start:
            FillShape(p, QPen(QColor(30, 110, 40), 1.5), QColor(60, 170, 70), kPlayTriangle);
            break;
        case ToolIcon::Browse:
            FillShape(p, QPen(QColor(150, 110, 30), 1.5), QColor(240, 200, 90), kFolder);
            break;
    }
}

}  // namespace

QIcon FallbackToolIcon(ToolIcon icon) {
    return QIcon(DrawPicture(kSize, [icon](QPainter& p) { Draw(p, icon); }));
}

QIcon MakeToolIcon(ToolIcon icon) {
    for (const ToolIconInfo& info : kToolIcons) {
        // fromTheme() returns the second argument when the theme has no such icon. That drawing is
        // made beforehand on each call, needed or not.
        if (info.Icon == icon) return QIcon::fromTheme(info.ThemeName, FallbackToolIcon(icon));
    }
    return FallbackToolIcon(icon);
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is painted from the shapes instead of being shrunk from a larger picture, which
    // keeps small icons sharp.
    for (int size : {16, 32, 48, 64}) {
        icon.addPixmap(DrawPicture(size, [size](QPainter& p) {
            // Maps the 64-unit square onto the picture: at size 16 the factor is 0.25, and the
            // 40-unit wide strip becomes 10 pixels wide.
            p.scale(size / 64.0, size / 64.0);
            // Film strip.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 48, 64));
            p.drawRoundedRect(QRectF(4, 10, 40, 44), 4, 4);
            p.setBrush(QColor(235, 235, 235));
            // Five pairs of holes, at y = 14, 23, 32, 41 and 50, along both edges of the strip.
            for (int y = 14; y < 52; y += 9) {
                p.drawRect(QRectF(7, y, 5, 5));
                p.drawRect(QRectF(36, y, 5, 5));
            }
            p.setBrush(QColor(90, 160, 220));
            p.drawRect(QRectF(15, 15, 18, 34));
            // Arrow out of the strip: converting into something new.
            FillShape(p, Qt::NoPen, QColor(240, 140, 30), kArrow);
        }));
    }
    return icon;
}

}  // namespace vellasto

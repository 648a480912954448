// Drawing help shared by the window's own pictures (tool icons, program icon, the preview's
// buttons). Header-only: the preview pane also builds without the window's library.
#pragma once

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <functional>
#include <span>

namespace vellasto {

// A square picture of `size` pixels, transparent where `draw` paints nothing, antialiased.
inline QPixmap DrawPicture(int size, const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return pixmap;
}

// The closed shape through `corners`, outlined with `pen` and filled with `brush`; both stay
// set on the painter afterwards.
inline void FillShape(QPainter& painter, const QPen& pen, const QBrush& brush,
                      std::span<const QPointF> corners) {
    painter.setPen(pen);
    painter.setBrush(brush);
    QPainterPath shape;
    shape.moveTo(corners.front());
    for (const QPointF& corner : corners.subspan(1)) shape.lineTo(corner);
    shape.closeSubpath();
    painter.drawPath(shape);
}

}  // namespace vellasto

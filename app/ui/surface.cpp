/*
 * Paints a widget as a rounded rectangle in one fill, adding a 1-pixel border only when the border
 * colour is not fully transparent.
 */
#include "surface.h"

#include <QPainter>
#include <QPainterPath>

Surface::Surface(QColor fill, qreal radius, QColor border, QWidget *parent)
    : QWidget(parent)
    , m_fill(std::move(fill))
    , m_radius(radius)
    , m_border(std::move(border))
{
}

void Surface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const bool bordered = m_border.alpha() > 0;
    // With a border the shape is inset half a pixel so the 1-pixel pen lands on whole pixels.
    const QRectF area = bordered ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
    path.addRoundedRect(area, m_radius, m_radius);
    painter.fillPath(path, m_fill);
    if (bordered) {
        painter.setPen(QPen(m_border, 1));
        painter.drawPath(path);
    }
}

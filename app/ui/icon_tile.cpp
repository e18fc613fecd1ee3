/*
 * Paints a rounded square in the tone's colours and centres a recoloured icon pixmap half its side
 * in it.
 */
#include "icon_tile.h"

#include "icons.h"

#include <QPainter>
#include <QPainterPath>

IconTile::IconTile(QString icon, Tone tone, qreal side, bool filled, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_tone(tone)
    , m_side(side)
    , m_filled(filled)
{
    // Rounded up so a fractional side such as 40.5 still fits in 41 pixels.
    setFixedSize(qCeil(side), qCeil(side));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconTile::paintEvent(QPaintEvent *)
{
    const ToneColors colours = toneColors(m_tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, m_side, m_side), radius(), radius());
    painter.fillPath(path, m_filled ? colours.strong : colours.soft);
    // Example: side 72 gives a 36-pixel icon offset 18 on each axis; side 45 gives 23 (rounded),
    // offset 11.
    const int iconSide = qRound(m_side / 2);
    const QPixmap glyph = icons::pixmap(
        m_icon, m_filled ? QColor(Qt::white) : colours.strong, iconSide, devicePixelRatioF());
    const qreal offset = (m_side - iconSide) / 2;
    painter.drawPixmap(QPointF(offset, offset), glyph);
}

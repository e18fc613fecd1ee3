/*
 * Paints one rail tile in a fixed 60 by 58 area. Tappable first draws the brand fill when the tile
 * is selected. Then come the icon centred near the top, the label on one clipped line below it,
 * and, for a positive count, an amber pill showing the count in Persian digits.
 */
#include "rail_item.h"

#include "format.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/text.h"

#include <QPainter>
#include <QPainterPath>

_RailItem::_RailItem(const QString &icon, const QString &label, bool selected,
    std::function<void()> onTap, int badge, QWidget *parent)
    : Tappable(std::move(onTap), parent)
    , m_icon(icon)
    , m_label(label)
    , m_selected(selected)
    , m_badge(badge)
{
    setText(label);
    setFixedSize(60, 58);
    setFont(textFont(11, 400));
}

QString _RailItem::badgeText() const
{
    // A zero or negative count gives an empty string, which matches the early return in
    // paintEvent.
    return m_badge > 0 ? format::faDigits(qint64(m_badge)) : QString();
}

Tappable::Look _RailItem::look() const
{
    return {
        m_selected ? QColor::fromRgb(colors::brand) : QColor(Qt::transparent), Qt::transparent, 12};
}

void _RailItem::paintEvent(QPaintEvent *event)
{
    Tappable::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Unselected tiles use three-quarter white.
    const QColor ink = m_selected ? QColor(Qt::white) : colors::whiteAt(0.75);
    painter.drawPixmap(
        QPointF((width() - 22) / 2.0, 9), icons::pixmap(m_icon, ink, 22, devicePixelRatioF()));
    painter.setPen(ink);
    painter.setFont(font());
    // One line, clipped to the tile.
    painter.drawText(QRect(2, 34, width() - 4, 18),
        Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_label);

    if (m_badge <= 0)
        return;
    QFont small = textFont(10, 700);
    painter.setFont(small);
    const QString count = badgeText();
    // The pill is the count's width plus 4 pixels on each side, but at least 18 wide.
    const int tagWidth = qMax(18, QFontMetrics(small).horizontalAdvance(count) + 8);
    // The end side: left in a right-to-left layout.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The pill sits two pixels in from the top corner. For example, in left-to-right with width 60
    // and an 18-wide tag, x = 40.
    const QRectF tag(rtl ? 2 : width() - tagWidth - 2, 2, tagWidth, 16);
    QPainterPath pill;
    pill.addRoundedRect(tag, 8, 8);
    painter.fillPath(pill, QColor::fromRgb(colors::warning));
    painter.setPen(Qt::white);
    painter.drawText(tag, Qt::AlignCenter, count);
}

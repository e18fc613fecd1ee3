/*
 * Paints a pill-shaped switch on a checkable button: the checked state picks the track colour and
 * the side of the thumb, and a click passes the new checked state to the callback. Without a
 * callback the button is disabled and its track is drawn at half opacity.
 */
#include "zv_switch.h"

#include "colors.h"

#include <QPainter>

ZvSwitch::ZvSwitch(bool on, std::function<void(bool)> onChange, QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(on);
    // An empty std::function disables the switch, so a click never toggles it.
    setEnabled(bool(onChange));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (onChange)
        connect(
            this, &QAbstractButton::clicked, this, [onChange](bool checked) { onChange(checked); });
}

void ZvSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Half the height gives fully round ends; at the hinted 44×26 the track is 42×24, with radius
    // 12.
    const qreal radius = track.height() / 2;
    QColor fill = QColor::fromRgb(isChecked() ? colors::brand : colors::softGrey);
    if (!isEnabled())
        fill.setAlphaF(0.5f);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    // On sits at the end side: the left in right-to-left text.
    const qreal inset = 3;
    // At the hinted size: 24 − 2×3 = 18 pixels across.
    const qreal side = track.height() - 2 * inset;
    // The thumb sits on the right when checked in left-to-right text (true ≠ false) and when
    // unchecked in right-to-left text.
    const bool atLeft = isChecked() == isRightToLeft();
    const qreal x = atLeft ? track.left() + inset : track.right() - inset - side;
    painter.setBrush(QColor::fromRgb(colors::white));
    // Off, white on soft grey alone is hard to see on a white card.
    if (!isChecked())
        painter.setPen(QPen(QColor::fromRgb(colors::outline), 1));
    painter.drawEllipse(QRectF(x, track.top() + inset, side, side));
}

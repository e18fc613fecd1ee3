/*
 * Gives a Tappable the look of a tab. The fill and border come from look() with a radius of half
 * the height, and paintEvent draws the label over that base.
 */
#include "desk_tab.h"

#include "ui/colors.h"
#include "ui/text.h"

#include <QPainter>

DeskTab::DeskTab(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent)
    : Tappable(std::move(onTap), parent)
    , m_selected(selected)
{
    setText(label);
    setFont(textFont(13, 700));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DeskTab::setSelected(bool selected)
{
    // Repaints only when the state actually changes.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize DeskTab::sizeHint() const
{
    // The width is the label's advance plus 16 pixels on each side, and the height is fixed at 36.
    return {fontMetrics().horizontalAdvance(text()) + 32, 36};
}

Tappable::Look DeskTab::look() const
{
    if (m_selected)
        return {QColor::fromRgb(colors::ink), Qt::transparent, height() / 2.0};
    return {Qt::white, QColor::fromRgb(colors::line), height() / 2.0};
}

void DeskTab::paintEvent(QPaintEvent *event)
{
    Tappable::paintEvent(event);
    QPainter painter(this);
    painter.setPen(m_selected ? QColor(Qt::white) : QColor::fromRgb(colors::muted));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

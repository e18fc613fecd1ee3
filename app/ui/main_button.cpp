/*
 * Draws a rounded, filled button 52 pixels tall whose tap runs the given callback; setBusy swaps
 * the label for a centred white spinner and blocks taps while the colour stays.
 */
#include "main_button.h"

#include "colors.h"
#include "spinner.h"
#include "text.h"

#include <QPainter>
#include <QPainterPath>

MainButton::MainButton(const QString &label, std::function<void()> onTap, QColor colour,
    const QString &key, QWidget *parent)
    : QAbstractButton(parent)
    , m_onTap(std::move(onTap))
    , m_colour(std::move(colour))
    , m_spinner(new Spinner(Qt::white, 22, this))
{
    setObjectName(key);
    setText(label);
    setFont(textFont(15, 700));
    setFixedHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // A button without a callback starts disabled and is drawn grey.
    setEnabled(bool(m_onTap));
    m_spinner->hide();
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Checked again at click time, so a click that arrives while busy runs nothing.
        if (m_onTap && !m_busy)
            m_onTap();
    });
}

void MainButton::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    // Re-enabling still requires a callback, so setBusy(false) never enables a button that has
    // none.
    setEnabled(bool(m_onTap) && !busy);
    update();
}

QSize MainButton::sizeHint() const
{
    // The text's width plus 48, which covers the 16-pixel insets paintEvent keeps on each side.
    return {fontMetrics().horizontalAdvance(text()) + 48, 52};
}

QSize MainButton::minimumSizeHint() const
{
    return {48, 52};
}

void MainButton::resizeEvent(QResizeEvent *)
{
    // Centres the spinner again on every resize, since its size is fixed at 22.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void MainButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    // A busy button keeps its colour: it is working, not refused.
    const bool active = isEnabled() || m_busy;
    QColor fill = active ? m_colour : QColor::fromRgb(colors::softGrey);
    // Only an active button reacts: pressed uses darker(115), hovered lighter(108).
    if (active && isDown())
        fill = fill.darker(115);
    else if (active && underMouse())
        fill = fill.lighter(108);
    painter.fillPath(shape, fill);
    // Busy draws only the fill; the spinner child paints over it.
    if (m_busy)
        return;
    painter.setPen(active ? QColor(Qt::white) : QColor::fromRgb(colors::faint));
    const QRect area = rect().adjusted(16, 0, -16, 0);
    painter.drawText(
        area, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

/*
 * Draws a turning arc driven by its own timer, which runs only between show and hide events, so a
 * hidden spinner schedules no repaints.
 */
#include "spinner.h"

#include <QPainter>

Spinner::Spinner(QColor colour, int side, QWidget *parent)
    : QWidget(parent)
    , m_colour(std::move(colour))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each 33 ms tick turns 12 degrees, so a full turn takes 30 ticks, about one second.
    m_tick.setInterval(33);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent *)
{
    m_tick.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_tick.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A tenth of the side, at least 2: side 20 gives 2. The ring is inset by it so the pen stays
    // inside the widget.
    const qreal stroke = qMax(2.0, width() / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QPen pen(m_colour, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // A three-quarter arc whose gap travels round the ring.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

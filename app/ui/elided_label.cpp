/*
 * Keeps the whole text and elides it afresh to the current width on each paint; the size hint asks
 * for the full text's width, the minimum accepts zero.
 */
#include "elided_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>

ElidedLabel::ElidedLabel(QString text, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    // One line of the font, so the height never grows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    // The width hint follows the text, so the layout must ask again.
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    // Rounded up: a width rounded down elides the last letter of a text that fits.
    return {qCeil(QFontMetricsF(font()).horizontalAdvance(m_text)), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const Qt::Alignment align
        = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    painter.drawText(rect(), int(align), shownText());
}

/*
 * Draws a key name in a rounded grey box sized to the text. The widget lets mouse events pass
 * through to the widget beneath it.
 */
#include "key_cap.h"

#include "ui/colors.h"
#include "ui/text.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

KeyCap::KeyCap(QString keyName, QWidget *parent)
    : QWidget(parent)
    , m_keyName(std::move(keyName))
{
    // Key names are Latin: laid out left to right even inside a right-to-left row.
    setLayoutDirection(Qt::LeftToRight);
    setFont(textFont(11, 700));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize KeyCap::sizeHint() const
{
    // The width is the text width plus 6 pixels on each side, never narrower than 22. For example,
    // a name measuring 40 gives a 52 by 20 cap.
    return {qMax(22, fontMetrics().horizontalAdvance(m_keyName) + 12), 20};
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The box is inset by half a pixel so that the one-pixel antialiased border falls on whole
    // pixels.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(box, QColor::fromRgb(colors::softGrey));
    painter.setPen(QPen(QColor::fromRgb(colors::line), 1));
    painter.drawPath(box);
    painter.setPen(QColor::fromRgb(colors::muted));
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::LeftToRight);
    painter.drawText(QRectF(rect()), m_keyName, option);
}

/*
 * Wraps one child in a padded bar painted white, whose shadow is offset 2 pixels up so it falls on
 * the content above.
 */
#include "footer_bar.h"

#include "colors.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

FooterBar::FooterBar(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    // Without it the palette's white Window colour would not be painted.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgba(colors::footerShadow));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, -2);
    setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(child);
}

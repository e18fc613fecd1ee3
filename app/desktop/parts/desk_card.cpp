/*
 * Wraps one child widget in a white card with a hairline border, inset on all four sides by the
 * same padding.
 */
#include "desk_card.h"

#include "ui/colors.h"

#include <QVBoxLayout>

DeskCard::DeskCard(QWidget *child, int padding, qreal radius, QWidget *parent)
    : Surface(Qt::white, radius, QColor::fromRgb(colors::line), parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->addWidget(child);
}

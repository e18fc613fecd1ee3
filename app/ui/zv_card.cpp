/*
 * Wraps one child in a rounded surface, inset on every side by the given padding.
 */
#include "zv_card.h"

#include <QVBoxLayout>

ZvCard::ZvCard(QWidget *child, int padding, QColor colour, QWidget *parent)
    : Surface(std::move(colour), 16, Qt::transparent, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->addWidget(child);
}

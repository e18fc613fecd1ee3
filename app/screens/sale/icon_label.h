#pragma once

#include "ui/icons.h"

#include <QLabel>

// An icon tinted `colour`, `side` pixels square, as a label both sale layouts place in a row.
inline QLabel *iconLabel(const QString &name, const QColor &colour, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icons::pixmap(name, colour, side, parent->devicePixelRatioF()));
    label->setFixedSize(side, side);
    return label;
}

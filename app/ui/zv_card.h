#pragma once

#include <QColor>

#include "surface.h"

// A flat surface with corners of 16 around its child; it reacts to nothing itself.
class ZvCard : public Surface
{
    Q_OBJECT
public:
    ZvCard(QWidget *child, int padding, QColor colour = Qt::white, QWidget *parent = nullptr);
};

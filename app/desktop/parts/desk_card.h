#pragma once

#include "ui/surface.h"

// A white card with the hairline border and corners of the given radius.
class DeskCard : public Surface
{
    Q_OBJECT
public:
    DeskCard(QWidget *child, int padding = 16, qreal radius = 16, QWidget *parent = nullptr);
};

#pragma once

#include "surface.h"

#include <QList>

// A white group of rows with a divider between each two, none before the first.
class ListGroup : public Surface
{
    Q_OBJECT
public:
    explicit ListGroup(const QList<QWidget *> &children, QWidget *parent = nullptr);
};

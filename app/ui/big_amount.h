#pragma once

#include "fit_line.h"
#include "text.h"

// An amount and its unit word on one baseline, scaled down to fit and anchored at the start.
class BigAmount : public FitLine
{
    Q_OBJECT
public:
    BigAmount(const QString &amount, const QString &unit, const QColor &colour,
        TextStyle style = TextStyle::amount, QWidget *parent = nullptr);
};

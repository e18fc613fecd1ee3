#pragma once

#include <QList>
#include <QPair>
#include <QString>

class ShiftLog;

// What the shift report says of the sales made without the service: those still waiting, those
// recorded at another total, those set aside and why. Label and value pairs; none when there
// is nothing to say.
QList<QPair<QString, QString>> offlineSaleLines(const ShiftLog &log, const QString &unit);

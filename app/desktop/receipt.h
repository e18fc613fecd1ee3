#pragma once

#include "desktop/receipt_data.h"

#include <QByteArray>
#include <QMarginsF>
#include <QString>

#include <optional>
#include <stdexcept>

struct TillSettings;
class ShiftLog;

// The roll a document is laid out on, in PDF points: the width of the paper and the margins.
// The height is that of the content.
struct RollFormat
{
    qreal width = 0;
    QMarginsF margins; // left, top, right, bottom
};

RollFormat rollFormat(int paper);

// A font file that could not be loaded; the next document tries again.
class DocumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One-page PDF documents for the roll printer, with Vazirmatn embedded. Both throw
// DocumentError when the fonts cannot be loaded.
QByteArray receiptPdf(const ReceiptData &data, const TillSettings &settings, const QString &unit);
QByteArray shiftPdf(const ShiftLog &log, const TillSettings &settings, const QString &unit,
    const std::optional<QString> &cashier, std::optional<qint64> counted, const QString &from,
    const QString &to, const QString &shop);

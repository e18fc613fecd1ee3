#pragma once

#include <QString>
#include <QTime>

#include <optional>

// The only conversions between numbers and the text people see or type. Pure functions: the
// same amount prints the same way on the screen and on the receipt.
namespace format {

inline const QString toman = QStringLiteral("toman");
inline const QString rial = QStringLiteral("rial");

QString faDigits(const QString &text);
QString faDigits(qint64 value);
QString groupDigits(qint64 n);
QString money(qint64 rials, const QString &unit, bool withUnit = true);
// a − b held at the ends of the 64-bit range: the service's figures come as they are.
qint64 clampedMinus(qint64 a, qint64 b);
QString qty(double q);
QString latinDigits(const QString &text);
std::optional<qint64> parseAmount(const QString &text, const QString &unit);
QString clock(const QTime &time);

// What an amount field holds after an edit: digits only, grouped, Persian, caret at the end.
struct AmountEdit
{
    QString text;
    int caret = 0;
    bool operator==(const AmountEdit &) const = default;
};
AmountEdit amountInput(const QString &editedText);

} // namespace format

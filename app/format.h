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
// The number of a sale made without the service, from this computer's own sequence ("م-۱۲").
QString provisionalNumber(qint64 n);
QString money(qint64 rials, const QString &unit, bool withUnit = true);
// a − b held at the ends of the 64-bit range: the service's figures come as they are.
qint64 clampedMinus(qint64 a, qint64 b);
qint64 clampedPlus(qint64 a, qint64 b);
// The nearest whole number, held at the ends of the 64-bit range; what is not a number gives 0.
qint64 clampedRound(double value);
// `rials` in the unit's whole steps (tomans rounded, halves away from zero).
qint64 inUnit(qint64 rials, const QString &unit);
// received − payable as shown: the difference of the two figures in the unit, so that the
// three figures on a receipt add up (14,000 for 13,575 rials is 1,400 − 1,358 = 42 toman).
QString moneyBetween(qint64 received, qint64 payable, const QString &unit, bool withUnit = true);
// A difference of rials as the unit can show it: one smaller than the unit's step is none.
qint64 evenWithin(qint64 rials, const QString &unit);
QString qty(double q);
QString latinDigits(const QString &text);
// A typed quantity in Latin digits with "." for its decimal point ("٫", "." and "/" all read as
// one). None when it holds a comma, a group mark or a space between digits: "1,5" may mean
// fifteen or one and a half, so it is refused rather than guessed.
std::optional<QString> quantityText(const QString &typed);
// The largest quantity a line may hold; a scanned barcode typed into a quantity is far above it.
inline constexpr double maxQuantity = 1e9;
// A typed quantity from 0 to maxQuantity; none for anything else.
std::optional<double> parseQuantity(const QString &typed);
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

/*
 * Converts between numbers and the text the till shows or reads. Integers become Persian digits
 * grouped by threes with the Arabic thousands mark, rial amounts become tomans by rounding halves
 * away from zero, and quantities print with at most three decimals. Typed text in Latin, Persian
 * or Arabic-Indic digits is first turned into Latin digits and then parsed. Each 64-bit edge is
 * held rather than overflowed: sums and differences clamp, reals clamp when rounded, and a parsed
 * amount beyond the range gives none. money and moneyBetween both go through inUnit and
 * unitFigure, so a difference is taken between figures already in the unit.
 */
#include "format.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace format {

namespace {

constexpr char16_t persianZero = u'\u06F0';
constexpr char16_t arabicIndicZero = u'\u0660';
constexpr char16_t groupMark = u'\u066C';
constexpr char16_t decimalMark = u'\u066B';

// The value 0–9 of a Latin, Persian or Arabic-Indic digit, or -1 for any other character;
// latinDigits relies on the -1 to pass other characters through.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= persianZero && u <= persianZero + 9)
        return u - persianZero;
    if (u >= arabicIndicZero && u <= arabicIndicZero + 9)
        return u - arabicIndicZero;
    return -1;
}

// Rials to whole tomans, halves away from zero, in integers so no real rounding creeps in.
// Quotient and remainder never overflow, even at the 64-bit limits.
qint64 rialsToToman(qint64 rials)
{
    // C++ division truncates toward zero and the remainder takes the sign of rials: 13575 gives
    // 1357 rest 5, so 1358; -13575 gives -1357 rest -5, so -1358; 13574 stays 1357.
    const qint64 tomans = rials / 10;
    const qint64 rest = rials % 10;
    return rest >= 5 ? tomans + 1 : rest <= -5 ? tomans - 1 : tomans;
}

} // namespace

QString faDigits(const QString &text)
{
    QString out = text;
    // Only ASCII digits are replaced, each by the Persian digit of the same value; signs, marks
    // and letters pass unchanged, so calling it twice changes nothing more.
    for (QChar &c : out) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(persianZero + (c.unicode() - u'0'));
    }
    return out;
}

QString faDigits(qint64 value)
{
    return faDigits(QString::number(value));
}

QString provisionalNumber(qint64 n)
{
    return QStringLiteral("م-") + faDigits(n);
}

QString groupDigits(qint64 n)
{
    // The magnitude as unsigned, so the most negative value does not overflow.
    const quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    const QString digits = QString::number(magnitude);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    // A mark goes before each digit that has a multiple of three digits to its right: 1234567 has
    // seven digits, so marks go before index 1 (six to its right) and index 4 (three).
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const qsizetype toTheRight = digits.size() - i;
        if (i > 0 && toTheRight % 3 == 0)
            grouped.append(QChar(groupMark));
        grouped.append(digits.at(i));
    }
    if (n < 0)
        grouped.prepend(QLatin1Char('-'));
    // Digits are converted last, once the minus sign and the marks are in place.
    return faDigits(grouped);
}

namespace {

// A figure already in the unit's steps.
QString unitFigure(qint64 value, const QString &unit, bool withUnit)
{
    QString text = groupDigits(value);
    // Only a negative figure gets the wrapping pair of marks; the unit's name is appended outside
    // them.
    if (value < 0)
        text = QChar(u'\u2066') + text + QChar(u'\u2069');
    if (!withUnit)
        return text;
    // Any unit other than toman prints as rials, matching inUnit, which leaves the amount as it is
    // for any other unit.
    return text + (unit == toman ? QStringLiteral(" تومان") : QStringLiteral(" ریال"));
}

} // namespace

qint64 inUnit(qint64 rials, const QString &unit)
{
    return unit == toman ? rialsToToman(rials) : rials;
}

QString money(qint64 rials, const QString &unit, bool withUnit)
{
    return unitFigure(inUnit(rials, unit), unit, withUnit);
}

QString moneyBetween(qint64 received, qint64 payable, const QString &unit, bool withUnit)
{
    // Each side is rounded to tomans before subtracting: received 16 and payable 4 rials give 2 −
    // 0 = 2, not the 1 that rounding the 12-rial difference would give.
    return unitFigure(clampedMinus(inUnit(received, unit), inUnit(payable, unit)), unit, withUnit);
}

qint64 evenWithin(qint64 rials, const QString &unit)
{
    const qint64 step = unit == toman ? 10 : 1;
    // In tomans anything from -9 to 9 rials counts as zero, since no toman figure shows it; in
    // rials only 0 does. Larger values are returned whole, not rounded.
    return rials > -step && rials < step ? 0 : rials;
}

qint64 clampedMinus(qint64 a, qint64 b)
{
    qint64 d = 0;
    // On overflow the true difference lies past one end: above the maximum when a > b, otherwise
    // below the minimum.
    if (__builtin_sub_overflow(a, b, &d))
        return a > b ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return d;
}

qint64 clampedPlus(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // An overflowing sum can only pass the end that b pushes toward, so b's sign chooses the
    // limit.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 clampedRound(double value)
{
    // 2^63 is just past the qint64 maximum; values at or above it, or below -2^63, are clamped
    // before llround sees them.
    constexpr double beyond = 0x1p63;
    if (std::isnan(value))
        return 0;
    if (value >= beyond)
        return std::numeric_limits<qint64>::max();
    if (value < -beyond)
        return std::numeric_limits<qint64>::min();
    return std::llround(value);
}

namespace {

// The fraction (0 <= f < 1) rounded to thousandths, halves away from zero, by its exact value:
// the product f * 1000 may itself round up onto a half (0.9994999999999999 gives 999.5), and the
// part the product lost tells on which side of the half the fraction really lies.
qint64 thousandthsOf(double fraction)
{
    const double product = fraction * 1000.0;
    // fma computes fraction × 1000 − product with a single rounding, which gives exactly the error
    // the product carries.
    const double lost = std::fma(fraction, 1000.0, -product);
    const double below = std::floor(product);
    // Only an apparent exact half needs that error: a negative one means the true value lies below
    // the half, so it rounds down; a positive one rounds up. Every other case is left to llround.
    if (product - below == 0.5 && lost != 0)
        return qint64(lost < 0 ? below : below + 1);
    return std::llround(product);
}

} // namespace

QString qty(double q)
{
    // Beyond the 64-bit range the whole part is held at its ends; what is not a number shows 0.
    constexpr double beyond = 0x1p63;
    if (std::isnan(q))
        return groupDigits(0);
    if (std::abs(q) >= beyond)
        return groupDigits(
            q > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min());
    // Truncation toward zero splits the number, so -2.5 gives a whole part of -2 and a fraction of
    // 0.5.
    const double whole = std::trunc(q);
    const double fraction = std::abs(q - whole);
    const auto i = qint64(whole);
    const qint64 thousandths = thousandthsOf(fraction);
    if (thousandths == 0)
        return groupDigits(i);
    // A fraction that rounds to 1000 thousandths carries into the whole part, away from zero:
    // 1.9996 prints as 2, -1.9996 as -2 and -0.9996 as -1.
    if (thousandths >= 1000)
        return groupDigits(q < 0 ? i - 1 : i + 1);
    // The thousandths are padded to three digits and their trailing zeros trimmed: 0.05 gives 50,
    // then "050", then "05".
    QString decimals = QStringLiteral("%1").arg(thousandths, 3, 10, QLatin1Char('0'));
    while (decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    // For -0.5 the whole part is 0, which groupDigits prints with no sign, so the minus is added
    // here; a negative whole part gets its sign from groupDigits.
    const QString sign = (q < 0 && i == 0) ? QStringLiteral("-") : QString();
    return sign + groupDigits(i) + QChar(decimalMark) + faDigits(decimals);
}

QString latinDigits(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Digits of all three scripts become Latin, the decimal mark and '/' become '.', the group
    // mark, both commas and a plain space are dropped, and anything else passes through, so the
    // result may still hold letters for callers to refuse.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            out.append(c);
        } else if (const int d = digitValue(c); d >= 0) {
            out.append(QLatin1Char(char('0' + d)));
        } else if (u == decimalMark || u == u'/') {
            out.append(QLatin1Char('.'));
        } else if (u == groupMark || u == u',' || u == u'\u060C' || u == u' ') {
            continue;
        } else {
            out.append(c);
        }
    }
    return out;
}

std::optional<QString> quantityText(const QString &typed)
{
    const QString text = typed.trimmed();
    // Scanned before conversion, because latinDigits would quietly drop these separators and turn
    // "1,5" into 15.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == groupMark || u == u',' || u == u'\u060C' || c.isSpace())
            return std::nullopt;
    }
    return latinDigits(text);
}

std::optional<double> parseQuantity(const QString &typed)
{
    // Accepts "12", "12.", "12.5" and ".5", but not an empty text, a sign, a lone "." or letters.
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]*)?|\\.[0-9]+")));
    const std::optional<QString> text = quantityText(typed);
    if (!text || !decimal.match(*text).hasMatch())
        return std::nullopt;
    const double value = text->toDouble();
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(value >= 0 && value <= maxQuantity))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseAmount(const QString &text, const QString &unit)
{
    // Unlike a quantity, an amount may be grouped: latinDigits drops marks, commas and spaces, so
    // "1,234,567" reads as 1234567.
    const QString plain = latinDigits(text.trimmed());
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    const QString wholePart = point < 0 ? plain : plain.left(point);
    const QString fractionPart = point < 0 ? QString() : plain.mid(point + 1);
    if (wholePart.isEmpty() && fractionPart.isEmpty())
        return std::nullopt;
    const auto allDigits = [](const QString &s) {
        return std::all_of(s.begin(), s.end(),
            [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    // A sign, a second point or a letter leaves a non-digit and refuses the text; either part may
    // be empty, so "5." and ".5" are read.
    if (!allDigits(wholePart) || !allDigits(fractionPart))
        return std::nullopt;

    // Exact decimal arithmetic: the unit shifts the point by at most one place, and the next
    // digit decides the rounding (halves away from zero; the value is never negative here).
    const int shift = unit == toman ? 1 : 0;
    // For tomans "12.46" gives "12" plus the fraction digit "4", so 124 rials, and the next digit
    // "6" rounds it to 125; "12" alone is padded to "120". In rials "12.46" gives 12, since the
    // next digit is 4.
    QString digits = wholePart + fractionPart.left(shift).leftJustified(shift, QLatin1Char('0'));
    const QChar next = fractionPart.size() > shift ? fractionPart.at(shift) : QLatin1Char('0');
    // Leading zeros are stripped, keeping one, so a long zero-padded entry still fits toLongLong.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // Up to the 64-bit limit, rounding included; beyond it the amount cannot be held.
    bool fits = true;
    // digits is empty only for rials with no whole part, as in ".7", which gives 0 and then 1
    // after rounding.
    qint64 rials = digits.isEmpty() ? 0 : digits.toLongLong(&fits);
    if (!fits)
        return std::nullopt;
    if (next >= QLatin1Char('5')) {
        // Rounding up from the maximum would overflow, so that case is refused like any other
        // amount out of range.
        if (rials == std::numeric_limits<qint64>::max())
            return std::nullopt;
        ++rials;
    }
    return rials;
}

QString clock(const QTime &time)
{
    // Hour and minute are padded to two digits before conversion, so 9:05 shows as 09:05 in
    // Persian digits.
    return faDigits(QStringLiteral("%1:%2")
                        .arg(time.hour(), 2, 10, QLatin1Char('0'))
                        .arg(time.minute(), 2, 10, QLatin1Char('0')));
}

AmountEdit amountInput(const QString &editedText)
{
    QString digits;
    // Keeps digits only, after conversion to Latin, so the marks the field itself inserted are
    // dropped and the number is regrouped from scratch.
    for (const QChar c : latinDigits(editedText)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    // With no digits the field is empty and the caret is at 0.
    if (digits.isEmpty())
        return {};
    // At most the first 15 digits are kept, which always fit a qint64; leading zeros vanish in the
    // conversion, so "007" shows as 7.
    const QString text = groupDigits(digits.left(15).toLongLong());
    return {text, int(text.size())};
}

} // namespace format

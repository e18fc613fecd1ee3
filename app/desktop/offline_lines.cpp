/*
 * Turns a shift log into label and value lines for the report, in three groups. First comes the
 * number of sales still waiting. Then each sale recorded at a different total from the one given
 * offline. Last, each sale set aside, with its reason.
 */
#include "offline_lines.h"

#include "format.h"
#include "store.h"

QList<QPair<QString, QString>> offlineSaleLines(const ShiftLog &log, const QString &unit)
{
    QList<QPair<QString, QString>> lines;
    if (const int waiting = log.provisionalCount(); waiting > 0)
        lines.append({QStringLiteral("فروش موقت، هنوز ثبت نشده"),
            QStringLiteral("%1 فروش").arg(format::faDigits(waiting))});
    for (const ShiftSale &sale : log.differences())
        lines.append({QStringLiteral("%1 ← فاکتور %2")
                          .arg(format::provisionalNumber(sale.provisionalNumber.value_or(0)),
                              format::faDigits(sale.number.value_or(QString()))),
            QStringLiteral("موقت %1، ثبت‌شده %2")
                .arg(format::money(sale.provisionalTotal.value_or(0), unit),
                    format::money(sale.total, unit))});
    for (const SetAsideSale &sale : log.setAsideInShift())
        lines.append(
            {QStringLiteral("%1 کنار گذاشته شد (%2)")
                    .arg(sale.what.isEmpty() ? format::provisionalNumber(sale.provisionalNumber)
                                             : sale.what,
                        format::money(sale.total, unit)),
                sale.reason});
    return lines;
}

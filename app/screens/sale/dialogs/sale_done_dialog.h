#pragma once

#include <QDialog>

#include <functional>
#include <optional>

// What the confirmation of a recorded sale shows, written out.
struct SaleDone
{
    QString message; // the service's, may be empty
    QString number; // Persian digits, or a dash
    QString total;
    std::optional<QString> remaining; // only for an invoice not fully paid
    std::optional<QString> change; // only when the customer gave more than the total
    bool provisional = false; // kept on this computer: a temporary number, no invoice to see
};

// Confirms a recorded sale. "دیدن فاکتور" closes it accepted, "فروش بعدی" rejected; the print
// button, when given an action, prints again and leaves the dialog open.
class SaleDoneDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString printKey = QStringLiteral("sale-print");
    static inline const QString nextKey = QStringLiteral("sale-next");
    static inline const QString invoiceKey = QStringLiteral("sale-invoice");
    static inline const QString numberKey = QStringLiteral("sale-number");
    static inline const QString totalKey = QStringLiteral("sale-total");
    static inline const QString remainingKey = QStringLiteral("sale-remaining");
    static inline const QString changeKey = QStringLiteral("sale-change");

    SaleDoneDialog(const SaleDone &done, std::function<void()> print, QWidget *parent = nullptr);
};

#pragma once

#include <QDialog>

class QAbstractButton;
class QLabel;
class QLineEdit;

// Cash put into the drawer or taken out of it during a shift: in or out, the amount in the
// display unit and a reason, which is required. Accepted only with both given.
class CashMoveDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString inKey = QStringLiteral("cash-move-in");
    static inline const QString outKey = QStringLiteral("cash-move-out");
    static inline const QString amountKey = QStringLiteral("cash-move-amount");
    static inline const QString reasonKey = QStringLiteral("cash-move-reason");
    static inline const QString errorKey = QStringLiteral("cash-move-error");
    static inline const QString applyKey = QStringLiteral("cash-move-apply");

    explicit CashMoveDialog(QString unit, QWidget *parent = nullptr);

    // Above 0 for cash put in, below 0 for cash taken out; 0 until accepted.
    qint64 rials() const { return m_rials; }
    QString reason() const;

private:
    void _apply();

    QString m_unit;
    QAbstractButton *m_out;
    QLineEdit *m_amount;
    QLineEdit *m_reason;
    QLabel *m_error;
    qint64 m_rials = 0;
};

#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// Asks why a refused sale made without the service is set aside; accepted only with a reason.
class SetAsideDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString reasonKey = QStringLiteral("set-aside-reason");
    static inline const QString applyKey = QStringLiteral("set-aside-apply");
    static inline const QString errorKey = QStringLiteral("set-aside-error");

    // `name`: the waiting work as a person knows it ("فروش م-۳", "برگشت فاکتور ۱۲").
    SetAsideDialog(const QString &name, const QString &refusal, QWidget *parent = nullptr);

    QString reason() const;

private:
    void _apply();

    QLineEdit *m_reason;
    QLabel *m_error;
};

#pragma once

#include <QDialog>

class QLineEdit;

// Asks how much the customer handed over, in the display unit; accepted with the text as typed.
class TenderDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString inputKey = QStringLiteral("tender-input");
    static inline const QString applyKey = QStringLiteral("tender-apply");

    explicit TenderDialog(const QString &unit, QWidget *parent = nullptr);

    QString text() const;

private:
    QLineEdit *m_input;
};

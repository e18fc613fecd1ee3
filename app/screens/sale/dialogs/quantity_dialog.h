#pragma once

#include "api/pos_models.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for a cart line's quantity; accepted with the text as typed, only once it reads as a
// quantity the cart can hold.
class QuantityDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString inputKey = QStringLiteral("qty-input");
    static inline const QString applyKey = QStringLiteral("qty-apply");
    static inline const QString errorKey = QStringLiteral("qty-error");

    QuantityDialog(const PosItem &item, const QString &qty, QWidget *parent = nullptr);

    QString text() const;

private:
    void _apply();

    QLineEdit *m_input;
    QLabel *m_error;
};

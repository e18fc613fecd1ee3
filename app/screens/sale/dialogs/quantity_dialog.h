#pragma once

#include "api/pos_models.h"

#include <QDialog>

class QLineEdit;

// Asks for a cart line's quantity; accepted with the text as typed.
class QuantityDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString inputKey = QStringLiteral("qty-input");
    static inline const QString applyKey = QStringLiteral("qty-apply");

    QuantityDialog(const PosItem &item, const QString &qty, QWidget *parent = nullptr);

    QString text() const;

private:
    QLineEdit *m_input;
};

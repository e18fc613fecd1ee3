#pragma once

#include <QValidator>

// The typing filter of amount fields: keeps digits only, grouped, in Persian digits, with the
// caret at the end, whatever digits were typed or pasted.
class AmountInputFormatter : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

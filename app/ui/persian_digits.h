#pragma once

#include <QValidator>

// The typing filter of fields that take digits among other text (a date, a cheque's number, a
// quantity): every digit shows in Persian as it is typed or pasted, the rest as it is.
class PersianDigits : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
};

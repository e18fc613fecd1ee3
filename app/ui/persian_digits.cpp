#include "persian_digits.h"

#include "format.h"

QValidator::State PersianDigits::validate(QString &input, int &) const
{
    // One character for one: the caret stays where it was.
    input = format::faDigits(input);
    return Acceptable;
}

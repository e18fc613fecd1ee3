/*
 * Hands every edit to format::amountInput and takes back its text and caret, so typing is
 * reformatted rather than ever rejected.
 */
#include "amount_input_formatter.h"

#include "format.h"

QValidator::State AmountInputFormatter::validate(QString &input, int &pos) const
{
    const format::AmountEdit edit = format::amountInput(input);
    input = edit.text;
    pos = edit.caret;
    return Acceptable;
}

void AmountInputFormatter::fixup(QString &input) const
{
    input = format::amountInput(input).text;
}

/*
 * Builds one space-joined text from every value the option pills and payment choices show, so two
 * calls give equal text only when what they show agrees. An absent id or percent is written as -1,
 * and the customer is its id followed by its name, or else the walk-in name.
 */
#include "options_key.h"

#include "api/till.h"
#include "desktop/walk_in.h"
#include "sale_state.h"

#include <QStringList>

QString optionsKey(const SaleScreenState &state)
{
    const Till &till = state.till();
    const PosSetup &setup = *till.setup();
    QStringList key {QString::number(till.locked()), QString::number(setup.discountAllowed),
        QString::number(till.discountPercent().value_or(-1)), QString::number(till.discountRial()),
        state.unit(), setup.sellerLabel, QString::number(till.sellerId().value_or(-1)),
        till.method(), QString::number(till.cashAccountId().value_or(-1)),
        QString::number(till.bankAccountId().value_or(-1)),
        QString::number(till.terminalId().value_or(-1)),
        till.customer() ? QString::number(till.customer()->id) + till.customer()->name
                        : walkInName(till.setup())};
    for (const auto *options :
        {&setup.sellers, &setup.cashAccounts, &setup.bankAccounts, &setup.terminals}) {
        for (const Option &option : *options)
            key << QString::number(option.id) + QLatin1Char(':') + option.name;
        // Each list ends with a bar, so an option that moves from the sellers to the cash accounts
        // still changes the key.
        key << QStringLiteral("|");
    }
    for (const PayMethod &method : state.methods())
        key << method.key + QLatin1Char(':') + method.label;
    return key.join(QLatin1Char(' '));
}

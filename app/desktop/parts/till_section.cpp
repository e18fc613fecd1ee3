/*
 * Gives the sections in rail order and their plain names. The list leaves out outbox, while the
 * name functions cover it.
 */
#include "till_section.h"

const QList<TillSection> &allTillSections()
{
    static const QList<TillSection> all = {TillSection::sale, TillSection::invoices,
        TillSection::held, TillSection::price, TillSection::report, TillSection::settings};
    return all;
}

QString sectionName(TillSection section)
{
    switch (section) {
    case TillSection::sale:
        return QStringLiteral("sale");
    case TillSection::invoices:
        return QStringLiteral("invoices");
    case TillSection::held:
        return QStringLiteral("held");
    case TillSection::price:
        return QStringLiteral("price");
    case TillSection::report:
        return QStringLiteral("report");
    case TillSection::settings:
        return QStringLiteral("settings");
    case TillSection::outbox:
        return QStringLiteral("outbox");
    }
    // Reached only for a value outside the enumerators, which gives an empty name.
    return {};
}

QString sectionText(TillSection section)
{
    // Prefixes the plain name, so a value outside the enumerators gives just the prefix.
    return QStringLiteral("TillSection.") + sectionName(section);
}

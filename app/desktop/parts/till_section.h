#pragma once

#include <QList>
#include <QString>

// The sections of the desktop layout, in rail order.
enum class TillSection { sale, invoices, held, price, report, settings };

const QList<TillSection> &allTillSections();
QString sectionName(TillSection section); // "held"
QString sectionText(TillSection section); // "TillSection.held"

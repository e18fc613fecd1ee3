#pragma once

#include <QList>
#include <QString>

// The sections of the desktop layout, in rail order; the outbox is reached from the status bar
// and the offline banner, not the rail.
enum class TillSection { sale, invoices, held, price, report, settings, outbox };

const QList<TillSection> &allTillSections();
QString sectionName(TillSection section); // "held"
QString sectionText(TillSection section); // "TillSection.held"

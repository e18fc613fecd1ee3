#pragma once

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

class QWidget;
class SaleScreenState;

// The cash drawer at the sale screen: its pulse after cash changed hands, F7 to open it by hand
// and F3 to put cash in or take it out.
namespace drawer {

inline const QString openKeyHint = QStringLiteral("F7");
inline const QString moveKeyHint = QStringLiteral("F3");

// Opens the drawer after cash changed hands, when the settings ask for it; the opening goes into
// the shift log with its reason. Never fails: a drawer that does not answer is told.
void afterCash(SaleScreenState &state, QWidget *over, const QString &reason);
// F7: opens the drawer for a user who may sell, whatever the settings say of cash sales.
void openByHand(SaleScreenState &state, QWidget *over);
// F3: asks for cash put in or taken out, writes it into the shift log and opens the drawer.
QCoro::Task<> moveCash(SaleScreenState &state, QWidget *over);

// Binds F7 and F3 on the view's window.
void bindKeys(QWidget *view, SaleScreenState &state);
// The keys' hints for the status bar, for a user who may sell.
QList<QPair<QString, QString>> hints(const SaleScreenState &state);

} // namespace drawer

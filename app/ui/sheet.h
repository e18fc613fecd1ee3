#pragma once

#include <QString>

class QDialog;
class QWidget;

// The till's dialogs are its own cards, not the system's windows: no title bar, centred over
// the window that opened them, the page behind dimmed, closed by Esc or by their own close
// button. `awaitFinished` dresses every dialog it opens this way, except a page.
namespace sheet {

inline const QString closeKey = QStringLiteral("sheet-close");
inline const QString scrimKey = QStringLiteral("sheet-scrim");
inline const QString titleKey = QStringLiteral("sheet-title");

// A pushed page (invoice, return, payment, scanner) covers the inside of the window it was
// opened from instead, frameless, and follows it as it moves, is resized or maximised: a page
// inside the till's window with its own back button, no close button and no scrim.
void markPage(QDialog *dialog);
bool isPage(const QDialog *dialog);

// Frameless, rounded, centred over its opener's window, with a scrim behind it and a close
// button; once per dialog, before it is first shown.
void dress(QDialog *dialog);

// The pieces, for a sheet that places itself (the customer picker rests on the bottom edge).
QWidget *addCloseButton(QDialog *dialog);
QWidget *addScrim(QDialog *dialog, QWidget *over);
void roundCorners(QWidget *window, int radius, bool bottomToo = true);

} // namespace sheet

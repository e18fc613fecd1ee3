#pragma once

#include <QString>

class QDialog;
class QVBoxLayout;
class QWidget;

// Lays out a page pushed over the till (the return and payment screens): a window-modal dialog
// the size of the opener's window, on the page colour, with a top bar holding a back button
// that closes it and the title. Returns the column under the bar, centred and at most `width`
// wide, that takes the page's body and its bottom bar.
QVBoxLayout *framePage(QDialog *page, QWidget *opener, const QString &title, int width = 640);

inline const QString pageBackKey = QStringLiteral("page-back");

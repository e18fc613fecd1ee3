#pragma once

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

struct DialogButtons
{
    QPushButton *dismiss;
    QPushButton *apply;
};

// The closing row of a small dialog, at the end side: a text button that dismisses and the
// filled "اعمال" that Enter presses. The caller connects them.
DialogButtons addDialogButtons(
    QWidget *dialog, QBoxLayout *column, const QString &dismissText, const QString &applyKey);

/*
 * Appends a row, pushed to the end side by a leading stretch, holding dismiss then apply, and
 * returns both for the caller to connect.
 */
#include "dialog_buttons.h"

#include "theme.h"

#include <QBoxLayout>
#include <QPushButton>

DialogButtons addDialogButtons(
    QWidget *dialog, QBoxLayout *column, const QString &dismissText, const QString &applyKey)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *dismiss = new QPushButton(dismissText, dialog);
    dismiss->setProperty("zvButton", buttonLook::text);
    // Off so that focusing dismiss never makes it the default; Enter stays on apply.
    dismiss->setAutoDefault(false);
    auto *apply = new QPushButton(QStringLiteral("اعمال"), dialog);
    apply->setObjectName(applyKey);
    apply->setProperty("zvButton", buttonLook::filled);
    apply->setDefault(true);
    buttons->addWidget(dismiss);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    return {dismiss, apply};
}

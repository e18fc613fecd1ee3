#pragma once

#include "ui/sheet.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDialog>

// Opens a dialog window-modally and waits for its result without a nested event loop. The
// result arrives through a queued call to the dialog, so a dialog that deletes itself on close
// would take the wait with it: it is kept until the result is in, then let go as it asked.
// The system's own dialogs (print, file) come through here as they are.
inline QCoro::Task<int> awaitSystemDialog(QDialog *dialog)
{
    const bool deleteOnClose = dialog->testAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (deleteOnClose)
        dialog->deleteLater();
    co_return result;
}

// The till's own dialogs: dressed as a sheet over the window behind (a page stays a page),
// then awaited as above.
inline QCoro::Task<int> awaitFinished(QDialog *dialog)
{
    sheet::dress(dialog);
    return awaitSystemDialog(dialog);
}

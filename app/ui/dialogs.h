#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QDialog>

// Opens a dialog window-modally and waits for its result without a nested event loop. The
// result arrives through a queued call to the dialog, so a dialog that deletes itself on close
// would take the wait with it: it is kept until the result is in, then let go as it asked.
inline QCoro::Task<int> awaitFinished(QDialog *dialog)
{
    const bool deleteOnClose = dialog->testAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (deleteOnClose)
        dialog->deleteLater();
    co_return result;
}

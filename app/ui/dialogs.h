#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QDialog>

// Opens a dialog window-modally and waits for its result without a nested event loop. The
// dialog must outlive the wait; WA_DeleteOnClose is fine, it goes after `finished`.
inline QCoro::Task<int> awaitFinished(QDialog *dialog)
{
    dialog->open();
    co_return co_await qCoro(dialog, &QDialog::finished);
}

/*
 * Hands a finished file to the person. On Windows, Explorer opens with the file selected;
 * elsewhere a save dialog asks for a path, and a copy goes there.
 */
#include "desktop_sharing.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

QCoro::Task<bool> DesktopSharing::share(QString path, QString type, QString subject)
{
#ifdef Q_OS_WIN
    Q_UNUSED(type)
    Q_UNUSED(subject)
    co_return QProcess::startDetached(QStringLiteral("explorer.exe"),
        {QStringLiteral("/select,") + QDir::toNativeSeparators(path)});
#else
    // A QPointer, because the dialog may be deleted while it is awaited, for instance along with
    // its parent window; that case counts as no failure.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), subject);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setMimeTypeFilters({type});
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(QFileInfo(path).fileName());
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("ذخیره"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("انصراف"));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return true;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.first() == path)
        co_return true;
    // The dialog has asked already whether to replace a file of that name.
    QFile::remove(chosen.first());
    co_return QFile::copy(path, chosen.first());
#endif
}

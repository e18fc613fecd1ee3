#pragma once

#include "desktop/store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What the cashier reads when a print fails for any reason but the service's own.
inline const QString printFailedText
    = QStringLiteral("رسید چاپ نشد. چاپگر را در تنظیمات صندوق بررسی کنید.");

// Sends a finished PDF to the printer chosen in the settings, `copies` jobs one after the other
// for a roll document and one for an A4 one; true when every job was taken. With no printer
// chosen, or one no longer installed under that exact name, the system dialog asks instead.
// Throws when the printers cannot be listed or a printer refuses.
QCoro::Task<bool> printPdf(QByteArray pdf, TillSettings settings, QString name, bool roll = true);

// The names of the installed printers, in the system's order.
QCoro::Task<QStringList> printerNames();

// What the cashier reads when a print went to the printer.
inline const QString printedText = QStringLiteral("رسید چاپ شد");

// Runs a print job; a failure becomes a message at the bottom of the context's window, unless
// the context has gone meanwhile. Never fails.
QCoro::Task<> printOrSay(QWidget *context, std::function<QCoro::Task<>()> job);
// The same for a job that answers whether the printer took it (false: the print dialog was
// dismissed): a job taken says `printed` there too.
QCoro::Task<> printOrSay(
    QWidget *context, std::function<QCoro::Task<bool>()> job, QString printed = printedText);

#pragma once

#include "desktop/escpos.h"
#include "desktop/store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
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

// What went to a counter printer: the test print tells it.
struct EscposSent
{
    int dots = 0;
    int rows = 0;
    qint64 bytes = 0;
    int jobs = 0;
};

// How long a counter printer or the drawer may take nothing before the till gives up on it.
std::chrono::milliseconds printerPatience();
void setPrinterPatience(std::chrono::milliseconds patience);

// Where the settings say the counter printer is.
escpos::Target escposTarget(const TillSettings &settings);

// A roll document for the counter printer of the settings: drawn at its width in black and
// white and sent `copies` times. Throws escpos::LinkError when the printer cannot be reached
// and PrintError when the page cannot be drawn.
QCoro::Task<EscposSent> printEscpos(QByteArray pdf, TillSettings settings, QString name);

// Whether the settings give the drawer a way to be opened.
bool drawerReachable(const TillSettings &settings);
// Sends the drawer's pulse: through the counter printer, or through the raw CUPS queue of a
// printer with its own driver. Throws escpos::LinkError when it cannot.
QCoro::Task<> openDrawer(TillSettings settings);
// Opens the drawer and writes the opening, with its reason, into the shift log; a failure
// becomes a message at the bottom of the context's window. Never fails.
QCoro::Task<> drawerOrSay(
    QWidget *context, TillSettings settings, ShiftLog *log, QString user, QString reason);

/*
 * Routes the till's print and drawer jobs. A PDF for the roll either goes to an ESC/POS printer,
 * rasterised and sent once per copy, or through the platform printing service to a named installed
 * printer or a print dialog. The drawer opens with pulse bytes sent over the ESC/POS link or to a
 * CUPS queue. printOrSay and drawerOrSay run these jobs and show the outcome or failure on a page
 * that may have closed in the meantime.
 */
#include "printing.h"

#include "api/api_exception.h"
#include "async.h"
#include "desktop/receipt.h"
#include "format.h"
#include "platform/clock.h"
#include "platform/printing.h"
#include "platform/registry.h"
#include "ui/message_bar.h"

#include <QPointer>
#include <QWidget>

namespace {

Printing &service()
{
    return platform::require<Printing>("printing");
}

// Roll formats take their width and margins from rollFormat with a height of 0. Otherwise the
// format is A4 in points with 20 mm margins, where 210 mm times 72 / 25.4 is about 595.3.
PageFormat formatFor(int paper, bool roll)
{
    if (roll) {
        const RollFormat format = rollFormat(paper);
        return {QSizeF(format.width, 0), format.margins};
    }
    constexpr qreal mm = 72.0 / 25.4;
    return {QSizeF(210 * mm, 297 * mm), QMarginsF(20 * mm, 20 * mm, 20 * mm, 20 * mm)};
}

// Timeout for each ESC/POS send. It is read at each send, so setPrinterPatience affects later
// sends.
std::chrono::milliseconds patience = std::chrono::seconds(8);

} // namespace

std::chrono::milliseconds printerPatience()
{
    return patience;
}

void setPrinterPatience(std::chrono::milliseconds limit)
{
    patience = limit;
}

escpos::Target escposTarget(const TillSettings &settings)
{
    escpos::Target target;
    // A link other than cups or device keeps the Target's default link.
    if (settings.escposLink == QLatin1String("cups"))
        target.link = escpos::Link::cups;
    else if (settings.escposLink == QLatin1String("device"))
        target.link = escpos::Link::device;
    target.address = settings.escposAddress.trimmed();
    target.port = quint16(settings.escposPort);
    return target;
}

QCoro::Task<EscposSent> printEscpos(QByteArray pdf, TillSettings settings, QString name)
{
    const PageFormat format = formatFor(settings.paper, true);
    const MonoPage page = co_await service().rasterise(std::move(pdf), format, settings.escposDots);
    const QByteArray bytes = escpos::raster(page);
    EscposSent sent {page.width, page.height, 0, 0};
    // A copy count below one still prints once.
    const int jobs = std::max(settings.copies, 1);
    for (int copy = 0; copy < jobs; ++copy) {
        // Copies are sent one after another, each awaited before the next; a thrown failure ends
        // the loop.
        co_await escpos::send(escposTarget(settings), bytes, name, patience);
        sent.bytes += bytes.size();
        ++sent.jobs;
    }
    co_return sent;
}

bool drawerReachable(const TillSettings &settings)
{
    return settings.escpos || (settings.drawerQueue && !settings.drawerQueue->isEmpty());
}

QCoro::Task<> openDrawer(TillSettings settings)
{
    const QByteArray bytes
        = escpos::pulse(settings.drawerPin, settings.drawerOnMs, settings.drawerOffMs);
    // ESC/POS wins over a drawer queue when both are set.
    if (settings.escpos) {
        co_await escpos::send(escposTarget(settings), bytes, QStringLiteral("drawer"), patience);
        co_return;
    }
    if (!settings.drawerQueue || settings.drawerQueue->isEmpty())
        throw escpos::LinkError(QStringLiteral(
            "کشو به چاپگری وصل نیست؛ در تنظیمات صندوق راه باز کردنش را انتخاب کنید."));
    co_await escpos::send(
        {escpos::Link::cups, *settings.drawerQueue, 0}, bytes, QStringLiteral("drawer"), patience);
}

QCoro::Task<> drawerOrSay(
    QWidget *context, TillSettings settings, ShiftLog *log, QString user, QString reason)
{
    // QPointer lets the code check whether the page or shift log was destroyed while the drawer
    // send was awaited.
    QPointer<QWidget> page(context);
    QPointer<ShiftLog> shift(log);
    QString failure;
    try {
        co_await openDrawer(std::move(settings));
    } catch (const escpos::LinkError &error) {
        failure = error.message;
    } catch (...) {
        failure = printFailedText;
    }
    if (!failure.isEmpty()) {
        if (page)
            showMessageBar(page, QStringLiteral("کشو باز نشد. ") + failure);
        co_return;
    }
    // The opening is logged only after the drawer send succeeds, and it is handed to spawn rather
    // than awaited.
    if (shift)
        spawn(shift->addOpening({Clock::current().now(), std::move(user), std::move(reason)}));
}

QCoro::Task<bool> printPdf(QByteArray pdf, TillSettings settings, QString name, bool roll)
{
    Printing &printing = service();
    const PageFormat format = formatFor(settings.paper, roll);
    // ESC/POS applies only to roll jobs; full-page prints take the service path below.
    if (settings.escpos && roll) {
        co_await printEscpos(std::move(pdf), std::move(settings), std::move(name));
        co_return true;
    }
    if (settings.printer) {
        const std::vector<PrinterInfo> installed = co_await printing.printers();
        for (const PrinterInfo &printer : installed) {
            if (printer.name != *settings.printer)
                continue;
            bool all = true;
            const int jobs = roll ? std::max(settings.copies, 1) : 1;
            // The call comes before && so every copy is tried even after one fails, and all ends
            // false if any copy returned false.
            for (int copy = 0; copy < jobs; ++copy)
                all = co_await printing.printDirect(printer, name, format, pdf) && all;
            co_return all;
        }
    }
    // With no chosen printer, or a name that is not among the installed ones, the job falls back
    // to the dialog.
    co_return co_await printing.printWithDialog(name, format, pdf);
}

QCoro::Task<QStringList> printerNames()
{
    const std::vector<PrinterInfo> installed = co_await service().printers();
    QStringList names;
    for (const PrinterInfo &printer : installed)
        names << printer.name;
    co_return names;
}

QCoro::Task<> printOrSay(QWidget *context, std::function<QCoro::Task<bool>()> job, QString printed)
{
    QPointer<QWidget> page(context);
    QString message;
    try {
        // A false result shows nothing, and so does a true result when printed is empty.
        if (co_await job())
            message = printed;
    } catch (const ApiException &error) {
        message = error.message;
    } catch (const escpos::LinkError &error) {
        message = error.message;
    } catch (...) {
        message = printFailedText;
    }
    if (!message.isEmpty() && page)
        showMessageBar(page, message);
}

QCoro::Task<> printOrSay(QWidget *context, std::function<QCoro::Task<>()> job)
{
    // A job that says nothing of the printer's answer: only its failures are told.
    const std::function<QCoro::Task<bool>()> silent = [job]() -> QCoro::Task<bool> {
        co_await job();
        // Returning false means that success shows no message.
        co_return false;
    };
    co_await printOrSay(context, silent, QString());
}

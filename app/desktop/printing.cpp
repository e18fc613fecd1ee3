#include "printing.h"

#include "api/api_exception.h"
#include "desktop/receipt.h"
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

PageFormat formatFor(int paper, bool roll)
{
    if (roll) {
        const RollFormat format = rollFormat(paper);
        return {QSizeF(format.width, 0), format.margins};
    }
    constexpr qreal mm = 72.0 / 25.4;
    return {QSizeF(210 * mm, 297 * mm), QMarginsF(20 * mm, 20 * mm, 20 * mm, 20 * mm)};
}

} // namespace

QCoro::Task<bool> printPdf(QByteArray pdf, TillSettings settings, QString name, bool roll)
{
    Printing &printing = service();
    const PageFormat format = formatFor(settings.paper, roll);
    if (settings.printer) {
        const std::vector<PrinterInfo> installed = co_await printing.printers();
        for (const PrinterInfo &printer : installed) {
            if (printer.name != *settings.printer)
                continue;
            bool all = true;
            const int jobs = roll ? std::max(settings.copies, 1) : 1;
            for (int copy = 0; copy < jobs; ++copy)
                all = co_await printing.printDirect(printer, name, format, pdf) && all;
            co_return all;
        }
    }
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
        if (co_await job())
            message = printed;
    } catch (const ApiException &error) {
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
        co_return false;
    };
    co_await printOrSay(context, silent, QString());
}

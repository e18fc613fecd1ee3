#include "qt_printing.h"

#include "ui/dialogs.h"

#include <QApplication>
#include <QCoroFuture>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <QtConcurrent>

namespace {

struct Page
{
    QSizeF points;
    QImage image;
};

// Every page of the document as a picture at `dpi`. The document is opened on this thread and
// only drawn on a worker: the PDF library is set up and torn down with the documents of the
// interface thread, as for Qt's own threaded page renderer.
QCoro::Task<std::vector<Page>> rasterise(QByteArray pdf, int dpi)
{
    QTemporaryFile file;
    QPdfDocument document;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()
        || document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() == 0)
        throw PrintError("the document could not be read");
    std::vector<Page> pages;
    for (int i = 0; i < document.pageCount(); ++i)
        pages.push_back({document.pagePointSize(i), {}});
    const auto draw = [&document, &pages, dpi] {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const QSize pixels = (pages[i].points * dpi / 72.0).toSize();
            pages[i].image = document.render(int(i), pixels);
            if (pages[i].image.isNull())
                return false;
        }
        return true;
    };
    if (!co_await QtConcurrent::run(draw))
        throw PrintError("a page could not be drawn");
    co_return pages;
}

QPageLayout layoutFor(const PageFormat &format, QSizeF pagePoints)
{
    const QSizeF size(
        format.size.width(), format.size.height() > 0 ? format.size.height() : pagePoints.height());
    return QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
}

} // namespace

QCoro::Task<std::vector<PrinterInfo>> QtPrinting::printers()
{
    std::vector<PrinterInfo> all;
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        all.push_back({info.printerName(), info.printerName()});
    co_return all;
}

QCoro::Task<bool> QtPrinting::printDirect(
    PrinterInfo printer, QString job, PageFormat format, QByteArray pdf)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer.id);
    if (info.isNull())
        throw PrintError("the printer is not installed");
    if (info.state() == QPrinter::Error || info.state() == QPrinter::Aborted)
        throw PrintError("the printer is stopped");
    QPrinter device(info, QPrinter::HighResolution);
    device.setDocName(job);
    co_return co_await printOn(device, format, pdf);
}

QCoro::Task<bool> QtPrinting::printWithDialog(QString job, PageFormat format, QByteArray pdf)
{
    QPrinter device(QPrinter::HighResolution);
    device.setDocName(job);
    device.setPageLayout(layoutFor(format, format.size));
    auto *dialog = new QPrintDialog(&device, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (co_await awaitSystemDialog(dialog) != QDialog::Accepted)
        co_return false;
    co_return co_await printOn(device, format, pdf);
}

QCoro::Task<bool> QtPrinting::printOn(QPrinter &printer, PageFormat format, QByteArray pdf)
{
    const int dpi = printer.resolution();
    const std::vector<Page> pages = co_await rasterise(pdf, dpi);
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(format, pages.front().points));
    // A printer that will not take the job is a failure the cashier hears of, like a stopped one;
    // false stays for a job the cashier cancelled.
    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintError("the printer did not take the job");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            printer.setPageLayout(layoutFor(format, pages[i].points));
            if (!printer.newPage())
                throw PrintError("the printer did not take the next page");
        }
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const QImage &image = pages[i].image;
        const QSizeF fitted = QSizeF(image.size()).scaled(paper.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(paper.topLeft(), fitted), image);
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw PrintError("the printer did not take the job");
    co_return true;
}

// What the till looks up when it first prints: the library's one way in.
extern "C" Q_DECL_EXPORT Printing *zelvora_printing()
{
    return new QtPrinting;
}

/*
 * Prints PDF documents with Qt and draws them as one-bit pictures for counter printers. Each
 * document goes through a temporary file into QPdfDocument, and its pages are rendered to images
 * on a worker thread at the printer's resolution. The images are then painted one by one onto a
 * QPrinter whose layout has the format's width and each page's height. rasterise instead renders
 * only the first page, scaled so the band between the margins spans `dots`, and packs it into rows
 * of bits.
 */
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

// A page's size in points, read on the calling thread, and its picture, filled in by the worker.
struct Page
{
    QSizeF points;
    QImage image;
};

// Every page of the document as a picture at `dpi`. The document is opened on this thread and
// only drawn on a worker: the PDF library is set up and torn down with the documents of the
// interface thread, as for Qt's own threaded page renderer.
QCoro::Task<std::vector<Page>> drawPages(QByteArray pdf, int dpi)
{
    QTemporaryFile file;
    QPdfDocument document;
    // QPdfDocument loads from a file name, so the bytes go through a temporary file; a short write
    // or a document with no pages is refused.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()
        || document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() == 0)
        throw PrintError("the document could not be read");
    std::vector<Page> pages;
    for (int i = 0; i < document.pageCount(); ++i)
        pages.push_back({document.pagePointSize(i), {}});
    const auto draw = [&document, &pages, dpi] {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // Points are 1/72 inch: an A4 page of 595 by 842 points becomes 4958 by 7017 pixels at
            // 600 dpi.
            const QSize pixels = (pages[i].points * dpi / 72.0).toSize();
            pages[i].image = document.render(int(i), pixels);
            if (pages[i].image.isNull())
                return false;
        }
        return true;
    };
    // The lambda holds references to locals; they last because the coroutine waits for the worker
    // before it returns. A single null image fails the whole document.
    if (!co_await QtConcurrent::run(draw))
        throw PrintError("a page could not be drawn");
    co_return pages;
}

QPageLayout layoutFor(const PageFormat &format, QSizeF pagePoints)
{
    // A format height of 0 takes the page's own height, so a roll page is as tall as its content.
    // The layout's margins stay zero.
    const QSizeF size(
        format.size.width(), format.size.height() > 0 ? format.size.height() : pagePoints.height());
    return QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
}

} // namespace

QCoro::Task<std::vector<PrinterInfo>> QtPrinting::printers()
{
    std::vector<PrinterInfo> all;
    // Qt knows printers only by name, so the name serves both as the shown name and as the id.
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
    // A missing or stopped printer is refused before anything is drawn.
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
    // Pages are drawn at the printer's own resolution, so the fitting below has little scaling
    // left to do.
    const std::vector<Page> pages = co_await drawPages(pdf, dpi);
    // Full-page mode puts the painter's origin at the paper's corner, matching the margin-free
    // layouts.
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(format, pages.front().points));
    // A printer that will not take the job is a failure the cashier hears of, like a stopped one;
    // false stays for a job the cashier cancelled.
    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintError("the printer did not take the job");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // Each page gets a layout of its own height before newPage, because roll pages differ
            // in length.
            printer.setPageLayout(layoutFor(format, pages[i].points));
            if (!printer.newPage())
                throw PrintError("the printer did not take the next page");
        }
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const QImage &image = pages[i].image;
        // The picture is scaled to the paper with its proportions kept and drawn from the top-left
        // corner, so any space left over is at the right or bottom.
        const QSizeF fitted = QSizeF(image.size()).scaled(paper.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(paper.topLeft(), fitted), image);
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw PrintError("the printer did not take the job");
    co_return true;
}

QCoro::Task<MonoPage> QtPrinting::rasterise(QByteArray pdf, PageFormat format, int dots)
{
    const qreal inner = format.size.width() - format.margins.left() - format.margins.right();
    // Each row must be made of whole bytes, so `dots` has to be a positive multiple of 8, such as
    // 576.
    if (dots < 8 || dots % 8 != 0 || inner <= 0)
        throw PrintError("no width to draw the page at");
    QTemporaryFile file;
    QPdfDocument document;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()
        || document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() == 0)
        throw PrintError("the document could not be read");
    // The page's margins are left to the printer's own: what lies between them fills the dots.
    const qreal scale = dots / inner;
    // Example: a page 216 points wide with 8-point side margins leaves 200 inside. At 400 dots the
    // scale is 2, so the page renders 432 wide and the band starts 16 dots in.
    const QSizeF points = document.pagePointSize(0);
    const QSize pixels(qRound(points.width() * scale), qRound(points.height() * scale));
    // The band is exactly `dots` wide. Its height is the page's less both margins, and at least
    // one row, so a margin taller than the page still yields a picture.
    const QRect inside(qRound(format.margins.left() * scale), qRound(format.margins.top() * scale),
        dots,
        qMax(1,
            pixels.height() - qRound(format.margins.top() * scale)
                - qRound(format.margins.bottom() * scale)));
    const auto draw = [&document, pixels, inside]() -> MonoPage {
        QImage drawn = document.render(0, pixels);
        if (drawn.isNull())
            return {};
        // Large enough for the whole band even when rounding put its edge a dot past the page.
        QImage paper(pixels.expandedTo(QSize(inside.right() + 1, inside.bottom() + 1)),
            QImage::Format_RGB32);
        paper.fill(Qt::white);
        {
            QPainter painter(&paper);
            painter.drawImage(0, 0, drawn);
        }
        const QImage grey = paper.copy(inside).convertToFormat(QImage::Format_Grayscale8);
        MonoPage page;
        page.width = grey.width();
        page.height = grey.height();
        const int stride = page.width / 8;
        // Rows start zeroed, that is white. For example, x = 10 sets bit 0x20 of the row's second
        // byte.
        page.bits = QByteArray(stride * page.height, '\0');
        for (int y = 0; y < page.height; ++y) {
            const uchar *row = grey.constScanLine(y);
            char *out = page.bits.data() + y * stride;
            for (int x = 0; x < page.width; ++x) {
                // A grey level below inkBelow counts as black.
                if (row[x] < inkBelow)
                    out[x / 8] = char(uchar(out[x / 8]) | (0x80 >> (x % 8)));
            }
        }
        return page;
    };
    MonoPage page = co_await QtConcurrent::run(draw);
    // The worker returns an empty page when rendering fails; its zero height is the sign.
    if (page.height == 0)
        throw PrintError("the page could not be drawn");
    co_return page;
}

// What the till looks up when it first prints: the library's one way in.
extern "C" Q_DECL_EXPORT Printing *zelvora_printing()
{
    // LoadedService keeps this object in its unique_ptr and deletes it along with itself.
    return new QtPrinting;
}

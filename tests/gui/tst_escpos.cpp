/*
 * Checks the till's ESC/POS output against listeners on loopback ports. A drawer pulse must arrive
 * as exact bytes. A printed receipt must arrive as raster bands, which decode() reassembles and
 * compares dot by dot with reference(), a render of the same PDF cropped to the printable width.
 * Printers that refuse, close mid-job or never read must leave an error in the window's message
 * bar while the event loop keeps running.
 */
#include "gui_support.h"

#include "desktop/escpos.h"
#include "desktop/printing.h"
#include "desktop/receipt.h"
#include "printing/qt_printing.h"
#include "support/printer_listener.h"
#include "support/wait_task.h"

#include <QBuffer>
#include <QLabel>
#include <QPdfDocument>
#include <QTemporaryFile>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The job read back: the bands put together into one picture, and how it ended.
struct Decoded
{
    QString fault; // empty when the bytes are a well-formed job
    QImage picture; // white 255, black 0
    // Counted once per raster header read; the receipt test requires at least two.
    int bands = 0;
    int bandWidth = 0; // dots
    // Largest row count seen in any band, checked against escpos::bandRows.
    int tallestBand = 0;
    // Set from the tail before the tail is validated, so it can be true even when fault is also
    // set.
    bool cutLast = false;
};

// Reads the stream strictly in order: a two-byte reset, any number of raster blocks each led by a
// fixed four-byte header, then exactly a six-byte tail. The first deviation returns with only
// fault and the counters reached so far, leaving picture null.
Decoded decode(const QByteArray &bytes)
{
    Decoded out;
    if (!bytes.startsWith("\x1b@")) {
        out.fault = QStringLiteral("no reset first");
        return out;
    }
    // Position just past the two reset bytes.
    qsizetype at = 2;
    std::vector<QImage> bands;
    // Near the end mid returns fewer than four bytes, so a truncated header ends the loop and is
    // then reported as a bad tail.
    while (bytes.mid(at, 4) == QByteArray("\x1dv0\0", 4)) {
        const auto word = [&bytes](qsizetype i) {
            // Little-endian 16-bit value: bytes 0x30 0x00 give 48.
            return int(uchar(bytes[i])) | (int(uchar(bytes[i + 1])) << 8);
        };
        // Row width in bytes; 48 bytes carry 384 dots and 72 carry 576.
        const int stride = word(at + 4);
        const int rows = word(at + 6);
        at += 8;
        // Computed in qsizetype so the product of two values up to 65535 cannot overflow int
        // before the bounds test.
        if (at + qsizetype(stride) * rows > bytes.size()) {
            out.fault = QStringLiteral("a band runs past the end");
            return out;
        }
        // A zero width means no band has been read yet, so the first band sets the width and every
        // later band must match it.
        if (out.bandWidth && out.bandWidth != stride * 8) {
            out.fault = QStringLiteral("bands of two widths");
            return out;
        }
        out.bandWidth = stride * 8;
        out.tallestBand = std::max(out.tallestBand, rows);
        QImage band(out.bandWidth, rows, QImage::Format_Grayscale8);
        for (int y = 0; y < rows; ++y) {
            uchar *line = band.scanLine(y);
            for (int x = 0; x < out.bandWidth; ++x) {
                const uchar byte = uchar(bytes[at + qsizetype(y) * stride + x / 8]);
                // The most significant bit is the leftmost dot. For x = 10 the byte is at offset 1
                // of the row and the mask is 0x80 >> 2 = 0x20. A set bit becomes black 0 and a
                // clear one white 255.
                line[x] = (byte & (0x80 >> (x % 8))) ? 0 : 255;
            }
        }
        bands.push_back(band);
        at += qsizetype(stride) * rows;
        ++out.bands;
    }
    const QByteArray tail = bytes.mid(at);
    out.cutLast = tail.endsWith(QByteArray("\x1dV\x01", 3));
    // Anything but exactly these six bytes is a fault whose text shows the tail in hex, including
    // leftover band data or an empty tail.
    if (tail
        != QByteArray("\x1b"
                      "d\x04\x1dV\x01",
            6)) {
        out.fault = QStringLiteral("after the bands: ") + QString::fromLatin1(tail.toHex(' '));
        return out;
    }
    int height = 0;
    for (const QImage &band : bands)
        height += band.height();
    // Bands are stacked top to bottom in arrival order, and each row is copied whole since
    // Grayscale8 uses one byte per dot.
    out.picture = QImage(out.bandWidth, height, QImage::Format_Grayscale8);
    int y = 0;
    for (const QImage &band : bands) {
        for (int row = 0; row < band.height(); ++row)
            memcpy(out.picture.scanLine(y + row), band.constScanLine(row), size_t(band.width()));
        y += band.height();
    }
    return out;
}

// The layout's own rendering of the document: the PDF drawn in grey by the PDF library, the
// page's margins cut away and what lies between them `dots` wide.
QImage reference(const QByteArray &pdf, int paper, int dots)
{
    // The PDF is loaded by file name, so the bytes go through a temporary file that is removed
    // when the function returns. Any failure returns a null image, which the caller rejects.
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return {};
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None)
        return {};
    const RollFormat roll = rollFormat(paper);
    // The roll's width less its left and right margins maps onto exactly `dots` pixels, so margins
    // scaled by the same factor land on whole dots after rounding.
    const qreal scale = dots / (roll.width - roll.margins.left() - roll.margins.right());
    const QSizeF points = document.pagePointSize(0);
    const QImage drawn = document.render(
        0, QSize(qRound(points.width() * scale), qRound(points.height() * scale)));
    // Drawing onto white makes anything the render leaves unpainted read as white. The two spare
    // pixels keep a crop that rounds one dot past the render inside the canvas.
    QImage white(drawn.size() + QSize(2, 2), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter(&white).drawImage(0, 0, drawn);
    const int top = qRound(roll.margins.top() * scale);
    const int bottom = qRound(roll.margins.bottom() * scale);
    // Cuts away the left margin, keeps `dots` columns and drops the top and bottom margins, then
    // converts to grayscale so the result compares byte for byte with decode's picture.
    return white.copy(qRound(roll.margins.left() * scale), top, dots, drawn.height() - top - bottom)
        .convertToFormat(QImage::Format_Grayscale8);
}

// Every line gets the same price, and the total is 1,200,000 times the line count: 12 lines give
// 14,400,000 and 80 give 96,000,000. The amount tendered equals the total.
ReceiptData receipt(int lines = 2)
{
    ReceiptData data;
    data.shop = QStringLiteral("فروشگاه زلورا");
    data.title = ReceiptData::saleTitle;
    data.number = QStringLiteral("1042");
    data.date = QStringLiteral("1405/09/26 10:15");
    for (int i = 0; i < lines; ++i)
        data.lines.push_back(
            {QStringLiteral("چای سیاه‌ممتاز گلستان %1").arg(i + 1), 2,
                QStringLiteral("بسته"), 1'200'000});
    data.subtotal = data.total = 1'200'000 * lines;
    data.method = QStringLiteral("نقد");
    data.tendered = data.total;
    data.cashier = QStringLiteral("مینا رضایی");
    return data;
}

TillSettings printerAt(quint16 port, int paper, int dots)
{
    TillSettings settings;
    settings.escpos = true;
    settings.escposLink = QStringLiteral("network");
    settings.escposAddress = QStringLiteral("127.0.0.1");
    settings.escposPort = port;
    settings.paper = paper;
    settings.escposDots = dots;
    return settings;
}

// Text of the last bar findChildren returns, or an empty string when the window has no bar.
QString barText(QWidget *window)
{
    const auto bars = window->findChildren<QWidget *>(QStringLiteral("message-bar"));
    if (bars.isEmpty())
        return {};
    return named<QLabel>(bars.constLast(), QStringLiteral("message-bar-text"))->text();
}

} // namespace

// Receipts sent to a counter printer as ESC/POS pictures, and the drawer's pulse, checked as
// the bytes arrive on a loopback port.
class EscposTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        // Installs the Qt printing backend before any test asks the platform for Printing.
        platform::provide<Printing>(std::make_shared<QtPrinting>());
    }

    // unreachablePrinters lowers the patience to 600 ms; restoring 8 s after every test keeps the
    // next one from giving up early.
    void cleanup() { setPrinterPatience(8s); }

    void pulse_data()
    {
        QTest::addColumn<int>("pin");
        QTest::addColumn<int>("onMs");
        QTest::addColumn<int>("offMs");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("pin 2, 50 on, 500 off")
            << 2 << 50 << 500 << QByteArray("\x1bp\x00\x19\xfa", 5);
        QTest::newRow("pin 5, 100 on, 200 off")
            << 5 << 100 << 200 << QByteArray("\x1bp\x01\x32\x64", 5);
        QTest::newRow("pin 5, 200 on, 200 off")
            << 5 << 200 << 200 << QByteArray("\x1bp\x01\x64\x64", 5);
        // Beyond what the command carries: the nearest it can.
        QTest::newRow("too short and too long")
            << 2 << 1 << 2000 << QByteArray("\x1bp\x00\x01\xff", 5);
    }
    void pulse()
    {
        QFETCH(int, pin);
        QFETCH(int, onMs);
        QFETCH(int, offMs);
        QFETCH(QByteArray, bytes);
        // Compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(escpos::pulse(pin, onMs, offMs).toHex(' '), bytes.toHex(' '));

        // The same bytes reach the printer, alone on their connection.
        PrinterListener printer;
        TillSettings settings = printerAt(printer.port(), 80, 576);
        settings.drawerPin = pin;
        settings.drawerOnMs = onMs;
        settings.drawerOffMs = offMs;
        // The pulse goes out through the same network settings as receipts, and exactly one job
        // carrying only these bytes is expected.
        waitTask(openDrawer(settings));
        QTRY_COMPARE(int(printer.jobs.size()), 1);
        QTRY_COMPARE(printer.jobs.front().toHex(' '), bytes.toHex(' '));
    }

    // A receipt arrives as bands of the printer's width that put back together give the
    // layout's own picture, then a feed and a cut.
    void receiptAsPictures_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("dots");
        QTest::newRow("58 mm, 384 dots") << 58 << 384;
        QTest::newRow("80 mm, 576 dots") << 80 << 576;
        QTest::newRow("80 mm at 180 dpi, 512 dots") << 80 << 512;
    }
    void receiptAsPictures()
    {
        QFETCH(int, paper);
        QFETCH(int, dots);
        PrinterListener printer;
        TillSettings settings = printerAt(printer.port(), paper, dots);
        // Two copies must arrive as two separate, byte-identical jobs, so only the first one is
        // decoded.
        settings.copies = 2;
        const QByteArray pdf = receiptPdf(receipt(12), settings, QStringLiteral("toman"));
        QVERIFY(waitTask(printPdf(pdf, settings, QStringLiteral("receipt-1042"))));

        QTRY_COMPARE(int(printer.jobs.size()), 2); // a job a copy
        // Sizes are awaited first because the second job may still be arriving when the count
        // reaches two.
        QTRY_COMPARE(printer.jobs[1].size(), printer.jobs[0].size());
        QCOMPARE(printer.jobs[1], printer.jobs[0]);
        const Decoded job = decode(printer.jobs.front());
        QVERIFY2(job.fault.isEmpty(), qPrintable(job.fault));
        QCOMPARE(job.bandWidth, dots);
        QVERIFY(job.bands >= 2);
        QVERIFY(job.tallestBand <= escpos::bandRows);
        QVERIFY(job.cutLast);

        const QImage expected = reference(pdf, paper, dots);
        QVERIFY(!expected.isNull());
        // Rounding of the margins and scale may leave the pictures one row apart, so only the
        // shorter height is compared.
        QVERIFY(std::abs(expected.height() - job.picture.height()) <= 1);
        // Pixel by pixel where the layout's picture is plainly black or plainly white; the grey
        // edges of letters may fall either way.
        const int height = std::min(expected.height(), job.picture.height());
        qint64 ink = 0;
        qint64 wrong = 0;
        qint64 plain = 0;
        for (int y = 0; y < height; ++y) {
            const uchar *want = expected.constScanLine(y);
            const uchar *got = job.picture.constScanLine(y);
            for (int x = 0; x < dots; ++x) {
                if (got[x] == 0)
                    ++ink;
                // Reference greys from 65 to 191 are skipped as soft edges; 64 and below count as
                // black.
                if (want[x] > 64 && want[x] < 192)
                    continue;
                ++plain;
                if ((want[x] <= 64) != (got[x] == 0))
                    ++wrong;
            }
        }
        // Ink must cover over 1% of the dots, and mismatches must stay under 0.2% of the plain
        // dots. With 576 dots and 2000 rows, at most 1,152,000 plain dots allow at most 2,303
        // wrong.
        QVERIFY2(ink > qint64(dots) * height / 100, "the picture is all but blank");
        QVERIFY2(wrong * 1000 < plain * 2,
            qPrintable(QStringLiteral("%1 of %2 plain dots differ").arg(wrong).arg(plain)));

        // Only the 576-dot run saves its picture, into a screenshots folder under the directory an
        // environment variable names, or else under the current directory.
        if (dots == 576) {
            const QString folder
                = QDir(qEnvironmentVariable("ZELVORA_BUILD_DIR", QDir::currentPath()))
                      .filePath(QStringLiteral("screenshots"));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(job.picture.save(QDir(folder).filePath(QStringLiteral("escpos-receipt.png"))));
        }
    }

    // A printer that cannot be reached, drops off mid-job or stops taking bytes: the Persian
    // error in the message bar, and the window keeps answering while the till waits.
    void unreachablePrinters_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << QStringLiteral("refused") << QStringLiteral("چاپگر رسید در");
        QTest::newRow("closes mid-band")
            << QStringLiteral("closes") << QStringLiteral("چاپگر رسید وسط کار اتصال را بست");
        QTest::newRow("never reads")
            << QStringLiteral("deaf") << QStringLiteral("چاپگر رسید کار را نگرفت");
    }
    void unreachablePrinters()
    {
        QFETCH(QString, printer);
        QFETCH(QString, message);
        PrinterListener closing;
        // Both listeners are built, but only the one picked below receives the job.
        closing.closeAfter = 700; // inside the first band
        DeafPort deaf;
        // The refused case uses closedPort(), where nothing listens.
        const quint16 port = printer == QLatin1String("refused") ? closedPort()
            : printer == QLatin1String("closes")                 ? closing.port()
                                                                 : deaf.port();
        // A short patience makes the stalled and refused cases fail within the test's wait.
        setPrinterPatience(600ms);
        QWidget window;
        window.resize(800, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A long receipt, more than the system holds for a peer that does not read.
        const TillSettings settings = printerAt(port, 80, 576);
        const QByteArray pdf = receiptPdf(receipt(80), settings, QStringLiteral("toman"));
        int ticks = 0;
        QTimer beat;
        connect(&beat, &QTimer::timeout, this, [&ticks] { ++ticks; });
        // A 10 ms timer that ticks only while the event loop runs during the print.
        beat.start(10);
        bool done = false;
        // printOrSay takes a factory rather than a running task; the lambda copies pdf and
        // settings, so the coroutine owns them.
        const std::function<QCoro::Task<bool>()> job = [pdf, settings]() -> QCoro::Task<bool> {
            co_return co_await printPdf(pdf, settings, QStringLiteral("receipt-1"));
        };
        const auto run = [&]() -> QCoro::Task<> {
            co_await printOrSay(&window, job);
            done = true;
        };
        // done is set only after printOrSay returns, which shows the failure was handled and not
        // left hanging.
        waitTask(run());
        QVERIFY(done);
        QVERIFY2(barText(&window).startsWith(message), qPrintable(barText(&window)));
        QVERIFY(ticks > 0); // the event loop ran all along
    }

    // A drawer with no way to it says so instead of failing quietly.
    void drawerWithoutALink()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ShiftLog log;
        // Default TillSettings give the drawer no link, and the shift log must record no opening.
        waitTask(drawerOrSay(
            &window, TillSettings {}, &log, QStringLiteral("مینا"), DrawerOpening::key));
        QVERIFY(barText(&window).startsWith(QStringLiteral("کشو باز نشد.")));
        QVERIFY(log.openings().empty());
    }
};

QTEST_MAIN(EscposTest)
#include "tst_escpos.moc"

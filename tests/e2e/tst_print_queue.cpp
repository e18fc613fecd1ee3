#include "gui/gui_support.h"

#include "desktop/printing.h"
#include "desktop/receipt.h"
#include "format.h"
#include "printing/qt_printing.h"
#include "support/wait_task.h"

#include <QDirIterator>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <numeric>

// A receipt printed through a real CUPS queue that writes PDF files (scripts/cups-env).
class PrintQueueTest : public QObject
{
    Q_OBJECT

    QString m_queue = qEnvironmentVariable("ZELVORA_PDF_QUEUE");
    QDir m_out {qEnvironmentVariable("ZELVORA_PDF_OUT")};

    static ReceiptData receipt()
    {
        ReceiptData data;
        data.shop = QStringLiteral("فروشگاه نمونه");
        data.title = ReceiptData::saleTitle;
        data.number = QStringLiteral("2048");
        data.lines = {
            {QStringLiteral("چای سبز کیسه‌ای"), 2, QStringLiteral("بسته"), 960000}};
        data.subtotal = data.total = 960000;
        return data;
    }

    static bool run(const QString &program, const QStringList &arguments)
    {
        QProcess tool;
        tool.start(program, arguments);
        return tool.waitForFinished(20000) && tool.exitCode() == 0;
    }

    // The first page at two pixels a point, on white, blurred so that a shift of a pixel
    // between two renderings does not count.
    static QImage firstPage(const QString &file)
    {
        QPdfDocument document;
        if (document.load(file) != QPdfDocument::Error::None)
            return {};
        const QSizeF points = document.pagePointSize(0);
        const QSize size = (points * 2).toSize();
        QImage page(size, QImage::Format_Grayscale8);
        page.fill(Qt::white); // the rendering leaves the paper transparent
        QPainter(&page).drawImage(0, 0, document.render(0, size));
        return page.scaledToWidth(size.width() / 2, Qt::SmoothTransformation);
    }

    static qreal correlation(const std::vector<qreal> &a, const std::vector<qreal> &b)
    {
        const qreal n = qreal(a.size());
        const qreal meanA = std::accumulate(a.begin(), a.end(), 0.0) / n;
        const qreal meanB = std::accumulate(b.begin(), b.end(), 0.0) / n;
        qreal ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ab += (a[i] - meanA) * (b[i] - meanB);
            aa += (a[i] - meanA) * (a[i] - meanA);
            bb += (b[i] - meanB) * (b[i] - meanB);
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (m_queue.isEmpty())
            QSKIP("no PDF queue: run through scripts/cups-env");
        setUpApplication();
        platform::provide<Printing>(std::make_shared<QtPrinting>());
    }

    // The queue's PDF is an 80 mm page that looks like the receipt laid out here.
    void receiptThroughTheQueue()
    {
        TillSettings settings;
        settings.printer = m_queue;
        const QByteArray pdf = receiptPdf(receipt(), settings, format::toman);
        QVERIFY(waitTask(printPdf(pdf, settings, QStringLiteral("receipt-2048"))));

        QString written;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(written = QDirIterator(m_out.path(), {QStringLiteral("*.pdf")}).next()).isEmpty(),
            60000);
        QTest::qWait(500); // the backend may still be writing it
        {
            QPdfDocument printed;
            QCOMPARE(printed.load(written), QPdfDocument::Error::None);
            QCOMPARE(printed.pageCount(), 1);
            QVERIFY2(std::abs(printed.pagePointSize(0).width() - 80 * 72 / 25.4) < 1.5,
                qPrintable(QString::number(printed.pagePointSize(0).width())));
        }

        // The page went to the printer as a picture, so pdftotext finds no text in it; it is
        // compared with the document rendered here instead: the same ink in the same places
        // means the Persian lines arrived joined and in order.
        QTemporaryDir here;
        QFile original(here.filePath(QStringLiteral("sent.pdf")));
        QVERIFY(original.open(QIODevice::WriteOnly));
        original.write(pdf);
        original.close();
        const QImage expected = firstPage(original.fileName());
        const QImage got = firstPage(written);
        // Pages are whole points on each side, so a row or a column may differ.
        QVERIFY(std::abs(got.height() - expected.height()) <= 2);
        const int rows = std::min(got.height(), expected.height());
        const int columns = std::min(got.width(), expected.width());
        std::vector<qreal> a, b;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                a.push_back(got.pixelColor(x, y).valueF());
                b.push_back(expected.pixelColor(x, y).valueF());
            }
        QVERIFY2(correlation(a, b) > 0.7, qPrintable(QString::number(correlation(a, b))));
    }

    // A stopped queue gives the short message at once.
    void stoppedQueueSays()
    {
        QVERIFY(run(QStringLiteral("cupsdisable"), {m_queue}));
        QWidget window;
        window.resize(600, 400);
        window.show();
        TillSettings settings;
        settings.printer = m_queue;
        const QByteArray pdf = receiptPdf(receipt(), settings, format::toman);
        const auto job = [pdf, settings]() -> QCoro::Task<> {
            co_await printPdf(pdf, settings, QStringLiteral("receipt-2048"));
        };
        waitTask(printOrSay(&window, job));
        QVERIFY(run(QStringLiteral("cupsenable"), {m_queue}));
        const auto *text = window.findChild<QLabel *>(QStringLiteral("message-bar-text"));
        QVERIFY(text);
        QCOMPARE(text->text(), printFailedText);
    }

    // A printer that does not take the job (here one whose output cannot be opened) came back
    // as a quiet false, and the cashier heard nothing; now it is a failure like a stopped queue.
    void printerThatRefusesSays()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        const QByteArray pdf = receiptPdf(receipt(), TillSettings {}, format::toman);
        const auto job = [pdf]() -> QCoro::Task<> {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QStringLiteral("/nonexistent-folder/receipt.pdf"));
            co_await QtPrinting::printOn(printer, PageFormat {QSizeF(227, 0), QMarginsF()}, pdf);
        };
        QVERIFY_THROWS_EXCEPTION(PrintError, waitTask(job()));
        waitTask(printOrSay(&window, job));
        const auto *text = window.findChild<QLabel *>(QStringLiteral("message-bar-text"));
        QVERIFY(text);
        QCOMPARE(text->text(), printFailedText);
    }
};

QTEST_MAIN(PrintQueueTest)
#include "tst_print_queue.moc"

/*
 * Builds receipt and shift-report PDFs and a receipt widget from sample data, then checks what
 * they show. The PDFs are written to a temporary file and read back: pdftotext recovers the text,
 * QPdfDocument reads the page size, and pdftoppm renders PNGs for people to look at. pdfText
 * strips spaces and marks from the extracted text, and bare strips spaces from each needle, so
 * both sides compare on letters and digits alone. Data-driven slots list the phrases that must and
 * must not appear. Amounts are given in rials, and format::toman prints them in tomans in Persian
 * digits, so 1,700,000 rials reads as 170,000.
 */
#include "gui_support.h"

#include "api/invoices.h"
#include "desktop/parts/receipt_paper.h"
#include "desktop/receipt.h"
#include "desktop/store.h"
#include "format.h"
#include "platform/registry.h"
#include "support/test_folders.h"
#include "support/wait_task.h"

#include <QLabel>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// PostScript points per millimetre (about 2.835), so an 80 mm roll is about 226.8 points wide and
// a 58 mm roll about 164.4.
constexpr qreal mm = 72.0 / 25.4;

// The base sale every test starts from: two lines, one with a fractional quantity and no unit, and
// a total 50,000 rials above the subtotal.
ReceiptData sale()
{
    ReceiptData data;
    data.shop = QStringLiteral("فروشگاه نمونه");
    data.title = ReceiptData::saleTitle;
    data.number = QStringLiteral("1024");
    data.date = QStringLiteral("1403/05/12 09:05");
    // A name with a non-joiner and a unit, then 1.5 of an item with no unit, which the plain row
    // expects to read as Persian 1.5.
    data.lines = {{QStringLiteral("شیر کم‌چرب پگاه یک لیتری"), 2,
                      QStringLiteral("عدد"), 1200000},
        {QStringLiteral("پنیر"), 1.5, std::nullopt, 450000}};
    data.subtotal = 1650000;
    data.total = 1700000;
    data.method = QStringLiteral("نقد");
    data.cashier = QStringLiteral("مریم");
    return data;
}

// What a reader of the PDF gets back. The writer maps joined letter shapes to presentation
// forms, and shapes that exist only through the font's substitutions (a medial yeh, some
// initial forms) to nothing, so texts are folded to their base letters and the checks use
// words without those shapes. Spaces are dropped, lines kept.
QString pdfText(const QByteArray &pdf)
{
    // pdftotext reads only from a path, so the bytes go to a file that the temporary folder
    // removes when this returns. An empty result on a failed write makes every present check in
    // the callers fail.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.pdf"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
        return {};
    out.close();
    QProcess tool;
    // -layout keeps the columns of a line together on one output line, and "-" sends the text to
    // standard output.
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // If the tool does not finish within 20 seconds, the result is empty, so present checks fail
    // rather than hang.
    if (!tool.waitForFinished(20000))
        return {};
    // NFKC maps Arabic presentation forms back to their base letters, and Persian digits and
    // separators are left as they are.
    QString text
        = QString::fromUtf8(tool.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // Removes zero-width characters, the non-joiner among them, as well as directional marks and
    // isolates. A needle holding one of these would therefore never match.
    text.remove(QRegularExpression(QStringLiteral("[\u200b-\u200f\u202a-\u202e\u2066-\u2069]")));
    return text.remove(QRegularExpression(QStringLiteral("[ \t]")));
}

// A needle for pdfText: the reader of the PDF puts spaces where it likes, so none are kept.
QString bare(QString text)
{
    // Removes only plain spaces. Tabs and marks in a needle are kept, so needles must be written
    // without them.
    return text.remove(QLatin1Char(' '));
}

// Size of the first page in points, or an empty size when the bytes cannot be written or loaded.
// An empty size gives a width of 0, which fails the width check.
QSizeF pageSize(const QByteArray &pdf)
{
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("doc.pdf")));
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
        return {};
    out.close();
    QPdfDocument document;
    if (document.load(out.fileName()) != QPdfDocument::Error::None)
        return {};
    // Page 0 is enough because each caller compares a single page's width or height.
    return document.pagePointSize(0);
}

// Renders the first page with pdftoppm into the build's screenshots folder.
void savePng(const QByteArray &pdf, const QString &name)
{
    // The build folder named by the environment, or the working folder when that is unset.
    const QString folder = QDir(qEnvironmentVariable("ZELVORA_BUILD_DIR", QDir::currentPath()))
                               .filePath(QStringLiteral("screenshots"));
    // A QVERIFY failure here returns from this helper only, but QTest still marks the calling test
    // as failed.
    QVERIFY(QDir().mkpath(folder));
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("doc.pdf")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(pdf);
    out.close();
    QProcess tool;
    // 200 dpi, PNG, and -singlefile so the output is named exactly name.png, with no page suffix.
    tool.start(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
            QStringLiteral("-singlefile"), out.fileName(), QDir(folder).filePath(name)});
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitCode(), 0);
}

} // namespace

// Each slot builds its own data and settings. The only shared state is the test folders registered
// once for the run.
class ReceiptTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<TestFolders> m_folders;

private Q_SLOTS:
    void initTestCase()
    {
        // The folders are provided before any slot runs, so the ShiftLog built in shiftReport is
        // created after they are registered.
        setUpApplication();
        m_folders = std::make_shared<TestFolders>();
        platform::provide<Folders>(m_folders);
    }

    // Each row varies one setting from the plain sale and lists the phrases the PDF must and must
    // not contain. The labels are kept in locals so that rows can name them both as present and as
    // absent.
    void receiptLines_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("vat");
        QTest::addColumn<qint64>("tendered"); // -1: none
        QTest::addColumn<bool>("showChange");
        QTest::addColumn<bool>("reprint");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        const QString payable80 = QStringLiteral("مبلغ قابل");
        const QString subtotal = QStringLiteral("جمع کالاها");
        const QString discount = QStringLiteral("تخفیف");
        const QString tax = QStringLiteral("مالیات بر ارزش افزوده");
        const QString tendered = QStringLiteral("دریافتی از مشتری");
        const QString reprint = QStringLiteral("چاپ مجدد");
        // Only the payable figure appears: 1,700,000 rials reads 170,000 tomans. The first line's
        // 1,200,000 reads 120,000, and the date is in Persian digits. No optional row is printed.
        QTest::newRow("plain") << 80 << 0LL << 0LL << -1LL << true << false << QString()
                               << QStringLiteral("1024")
                               << QStringList {payable80, QStringLiteral("۱۷۰٬۰۰۰ تومان"),
                                      QStringLiteral("فاکتور فروش ۱۰۲۴"), QStringLiteral("۱۲۰٬۰۰۰"),
                                      QStringLiteral("۱٫۵"), QStringLiteral("۱۴۰۳/۰۵/۱۲")}
                               << QStringList {subtotal, discount, tax, tendered, reprint};
        // A discount of a single rial still adds the subtotal row (1,650,000 rials, shown as
        // 165,000) and the discount row, so the row depends on a non-zero value, not on a visible
        // amount.
        QTest::newRow("discount of one rial")
            << 80 << 1LL << 0LL << -1LL << true << false << QString() << QStringLiteral("1024")
            << QStringList {subtotal, QStringLiteral("۱۶۵٬۰۰۰ تومان"), discount}
            << QStringList {tax};
        // 56,780 rials of tax reads 5,678 tomans and brings in the subtotal row.
        QTest::newRow("tax") << 80 << 0LL << 56780LL << -1LL << true << false << QString()
                             << QStringLiteral("1024")
                             << QStringList {subtotal, tax, QStringLiteral("۵٬۶۷۸ تومان")}
                             << QStringList {discount};
        // 2,000,000 rials received from a 1,700,000 total: the received row reads 200,000 and the
        // change reads 30,000.
        QTest::newRow("tendered above the total")
            << 80 << 0LL << 0LL << 2000000LL << true << false << QString() << QStringLiteral("1024")
            << QStringList {tendered, QStringLiteral("۲۰۰٬۰۰۰ تومان"),
                   QStringLiteral("۳۰٬۰۰۰ تومان")}
            << QStringList {};
        // A tender equal to the total still prints the tender rows, with a change of 0.
        QTest::newRow("exact tender shows a change of zero")
            << 80 << 0LL << 0LL << 1700000LL << true << false << QString() << QStringLiteral("1024")
            << QStringList {tendered, QStringLiteral("۰ تومان باقی")} << QStringList {};
        // 1,000,000 rials against 1,700,000: neither the tender rows nor the 100,000 figure are
        // printed.
        QTest::newRow("tendered below the total")
            << 80 << 0LL << 0LL << 1000000LL << true << false << QString() << QStringLiteral("1024")
            << QStringList {} << QStringList {tendered, QStringLiteral("۱۰۰٬۰۰۰")};
        // showChange off hides the tender rows even when there is change to give.
        QTest::newRow("change not shown") << 80 << 0LL << 0LL << 2000000LL << false << false
                                          << QString() << QStringLiteral("1024") << QStringList {}
                                          << QStringList {tendered, QStringLiteral("۲۰۰٬۰۰۰")};
        QTest::newRow("reprint") << 80 << 0LL << 0LL << -1LL << true << true << QString()
                                 << QStringLiteral("1024") << QStringList {reprint}
                                 << QStringList {tendered};
        // Surrounding spaces and the newline are trimmed, and the footer's text is printed.
        QTest::newRow("footer, trimmed")
            << 80 << 0LL << 0LL << -1LL << true << false << QStringLiteral("  با فاکتور ۷ روز\n")
            << QStringLiteral("1024") << QStringList {QStringLiteral("با فاکتور ۷ روز")}
            << QStringList {};
        // An empty number is passed as nullopt in receiptLines, and the title is printed alone.
        QTest::newRow("no number")
            << 80 << 0LL << 0LL << -1LL << true << false << QString() << QString()
            << QStringList {QStringLiteral("فاکتور فروش")} << QStringList {QStringLiteral("۱۰۲۴")};
        // The 58 mm payable label keeps the second word of the 80 mm label and drops the first.
        QTest::newRow("58 mm") << 58 << 0LL << 0LL << -1LL << true << false << QString()
                               << QStringLiteral("1024")
                               << QStringList {QStringLiteral("قابل"),
                                      QStringLiteral("۱۷۰٬۰۰۰ تومان")}
                               << QStringList {QStringLiteral("مبلغ")};
    }

    void receiptLines()
    {
        QFETCH(int, paper);
        QFETCH(qint64, discount);
        QFETCH(qint64, vat);
        QFETCH(qint64, tendered);
        QFETCH(bool, showChange);
        QFETCH(bool, reprint);
        QFETCH(QString, footer);
        QFETCH(QString, number);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        ReceiptData data = sale();
        data.discount = discount;
        data.vat = vat;
        // -1 in the tendered column leaves data.tendered unset rather than setting it to zero.
        if (tendered >= 0)
            data.tendered = tendered;
        data.reprint = reprint;
        // An empty column maps to nullopt, so the "no number" row tests a number that is missing,
        // not one that is empty.
        data.number = number.isEmpty() ? std::nullopt : std::optional(number);
        TillSettings settings;
        settings.paper = paper;
        settings.showChange = showChange;
        settings.footer = footer;

        const QByteArray pdf = receiptPdf(data, settings, format::toman);
        // The writer gives the page whole points: 227 for 80 mm, 164 for 58 mm.
        QVERIFY(std::abs(pageSize(pdf).width() - paper * mm) < 0.5);
        // Failure messages print the needle and the whole extracted text to help diagnose a miss.
        const QString text = pdfText(pdf);
        for (const QString &line : present)
            QVERIFY2(text.contains(bare(line)), qPrintable(line + QStringLiteral("\n") + text));
        for (const QString &line : absent)
            QVERIFY2(!text.contains(bare(line)), qPrintable(line + QStringLiteral("\n") + text));
    }

    // Payable, received and change each rounded to tomans on their own read 1,358, 1,400 and 43:
    // a customer who checks gets 42. The change is the difference of the two shown figures.
    void tomanFiguresAddUp()
    {
        // 13,575 rials is 1,357.5 tomans, rounded to 1,358. Receiving 14,000 rials (1,400 tomans)
        // leaves 425 rials, which would round on its own to 43. The test expects 1,400 − 1,358 =
        // 42.
        ReceiptData data = sale();
        data.lines = {{QStringLiteral("نان"), 1, std::nullopt, 13575}};
        // Subtotal and total are equal, so no discount or tax row adds other figures.
        data.subtotal = data.total = 13575;
        data.tendered = 14000;
        const QString text = pdfText(receiptPdf(data, TillSettings {}, format::toman));
        for (const QString &figure :
            {QStringLiteral("۱٬۳۵۸تومان"), QStringLiteral("۱٬۴۰۰تومان"), QStringLiteral("۴۲تومان")})
            QVERIFY2(text.contains(figure), qPrintable(figure + QStringLiteral("\n") + text));
        // 43 must appear nowhere, not even as part of another number.
        QVERIFY2(!text.contains(QStringLiteral("۴۳")), qPrintable(text));
    }

    // A reprint showed the service's line totals, tax included, under a subtotal without it; and
    // a void invoice reprinted as an ordinary receipt, good for claiming a refund.
    void reprintAddsUpAndSaysVoid_data()
    {
        // A single status column: fromInvoice must set voided only for "void".
        QTest::addColumn<QString>("status");
        QTest::newRow("paid") << QStringLiteral("paid");
        QTest::newRow("void") << QStringLiteral("void");
    }

    void reprintAddsUpAndSaysVoid()
    {
        QFETCH(QString, status);
        // The line totals include tax and sum to total_rial (1,407,370 + 1,375,630 = 2,783,000),
        // while subtotal_rial (2,630,000) excludes it. Each unit price × qty (665,000 × 2 +
        // 1,300,000) equals the subtotal.
        const json::Json record = {{"id", 7}, {"number", "1031"}, {"type", "sale"},
            {"type_label", "فاکتور فروش"}, {"status", json::toStd(status)}, {"total_rial", 2783000},
            {"lines",
                json::Json::array({json::Json {{"line_id", 1}, {"name", "عسل"}, {"qty", 2},
                                       {"unit_price_rial", 665000}, {"total_rial", 1407370}},
                    json::Json {{"line_id", 2}, {"name", "گردو"}, {"qty", 1},
                        {"unit_price_rial", 1300000}, {"total_rial", 1375630}}})},
            {"totals",
                {{"subtotal_rial", 2630000}, {"discount_rial", 0}, {"vat_rial", 153000},
                    {"shipping_rial", 0}}}};
        // No customer is passed, and the shop name is given explicitly.
        const ReceiptData data = ReceiptData::fromInvoice(
            InvoiceDetail::fromJson(record), std::nullopt, QStringLiteral("فروشگاه نمونه"));
        // The printed lines must add up to the printed subtotal, which holds only if each line is
        // rebuilt from unit price × qty.
        qint64 sum = 0;
        for (const ReceiptLine &line : data.lines)
            sum += line.total;
        QCOMPARE(sum, data.subtotal);
        // 665,000 × 2 = 1,330,000, not the service's 1,407,370.
        QCOMPARE(data.lines.front().total, qint64(1330000));
        QCOMPARE(data.voided, status == QLatin1String("void"));

        // In tomans the lines read 133,000 and 130,000. The tax-included 140,737 must not appear.
        const QString text = pdfText(receiptPdf(data, TillSettings {}, format::toman));
        QVERIFY2(text.contains(QStringLiteral("۱۳۳٬۰۰۰"))
                && text.contains(QStringLiteral("۱۳۰٬۰۰۰"))
                && !text.contains(QStringLiteral("۱۴۰٬۷۳۷")),
            qPrintable(text));
        // The heading says so, above the lines.
        const qsizetype voided = text.indexOf(bare(QStringLiteral("باطل شده")));
        // The void heading appears exactly when the data is voided, and in that case it comes
        // before the first line's figure.
        QCOMPARE(voided >= 0, data.voided);
        if (data.voided)
            QVERIFY2(voided < text.indexOf(QStringLiteral("۱۳۳٬۰۰۰")), qPrintable(text));
    }

    // A sale made without the service: a temporary receipt under its own number, which says
    // what becomes of it, below the shop's own footer.
    void provisionalReceiptSaysSo()
    {
        // A provisional receipt changes the title and the number format and sets the provisional
        // flag. The shop footer is set so the note's position can be checked against it.
        ReceiptData data = sale();
        data.title = ReceiptData::provisionalTitle;
        data.number = format::provisionalNumber(12);
        data.provisional = true;
        TillSettings settings;
        settings.footer = QStringLiteral("ممنون از خرید شما");
        const QByteArray pdf = receiptPdf(data, settings, format::toman);
        const QString text = pdfText(pdf);
        // The reader of the PDF may put the number's dash on either side of its digits.
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Spaces are stripped, so the provisional heading line starts with its title words run
        // together.
        const auto heading = std::find_if(lines.begin(), lines.end(),
            [](const QString &line) { return line.startsWith(QStringLiteral("رسیدموقت")); });
        QVERIFY2(heading != lines.end()
                && (heading->contains(QStringLiteral("م۱۲-"))
                    || heading->contains(QStringLiteral("م-۱۲"))),
            qPrintable(text));
        // The provisional note must come after the footer's thanks in the text, which means it is
        // printed below the footer.
        const qsizetype note = text.indexOf(bare(QStringLiteral("پس از وصل شدن اینترنت")));
        QVERIFY2(note > text.indexOf(bare(QStringLiteral("ممنون از خرید"))), qPrintable(text));
        // The sale title must not appear anywhere alongside the provisional title.
        QVERIFY(!text.contains(bare(ReceiptData::saleTitle)));
        savePng(pdf, QStringLiteral("receipt-provisional"));
    }

    // A footer of spaces adds neither text nor space: the page is as tall as without one.
    void blankFooterAddsNothing()
    {
        // Compares the height of three pages built from the same sale, with a default footer, a
        // footer of whitespace and newlines, and a footer of a single letter.
        TillSettings settings;
        const qreal without = pageSize(receiptPdf(sale(), settings, format::toman)).height();
        settings.footer = QStringLiteral("   \n ");
        QCOMPARE(pageSize(receiptPdf(sale(), settings, format::toman)).height(), without);
        settings.footer = QStringLiteral("x");
        // A single visible character must add height, so the equal heights above are not just a
        // footer the page ignores.
        QVERIFY(pageSize(receiptPdf(sale(), settings, format::toman)).height() > without);
    }

    // Each row builds a shift log and lists what the report must and must not show. The times and
    // cashier passed to shiftPdf are the same for every row.
    void shiftReport_data()
    {
        QTest::addColumn<bool>("withSales");
        QTest::addColumn<bool>("byHand"); // cash put in and taken out, the drawer counted by note
        QTest::addColumn<qint64>("counted"); // -1: none
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        const QString counted = QStringLiteral("شمارش شما");
        // Float 1,000,000 + cash sales 1,500,000 = 2,500,000 rials expected (250,000 tomans). Cash
        // reads 150,000 and card reads 70,000. With no count there is no difference row, and with
        // no moves there are no cash-movement or drawer-opening rows.
        QTest::newRow("not counted")
            << true << false << -1LL
            << QStringList {QStringLiteral("۹:۰۵"), QStringLiteral("۱۷:۳۰"), QStringLiteral("کارت"),
                   QStringLiteral("۱۵۰٬۰۰۰"), QStringLiteral("۷۰٬۰۰۰"), QStringLiteral("۲۵۰٬۰۰۰")}
            << QStringList {counted, QStringLiteral("-"), QStringLiteral("ورود و خروج پول"),
                   QStringLiteral("باز شدن کشو")};
        // 2,480,000 counted against 2,500,000 expected: 248,000 counted, 2,000 short.
        QTest::newRow("counted short") << true << false << 2480000LL
                                       << QStringList {counted, QStringLiteral("-۲٬۰۰۰ تومان"),
                                              QStringLiteral("۲۴۸٬۰۰۰ تومان")}
                                       << QStringList {};
        // 1,000,000 float + 1,500,000 cash sales + 200,000 in − 500,000 out = 2,200,000.
        QTest::newRow("cash in and out, counted by note")
            << true << true << 2180000LL
            << QStringList {QStringLiteral("ورود دستی"), QStringLiteral("۲۰٬۰۰۰ تومان"),
                   QStringLiteral("خروج دستی"), QStringLiteral("۵۰٬۰۰۰ تومان"),
                   QStringLiteral("۲۲۰٬۰۰۰ تومان"), QStringLiteral("-۲٬۰۰۰ تومان"),
                   QStringLiteral("بانک"), QStringLiteral("باز شدن کشو"), QStringLiteral("۲ بار"),
                   QStringLiteral("شمارش آخر نوبت"), QStringLiteral("۲۰۰٬۰۰۰ تومان"),
                   QStringLiteral("۲۱۸٬۰۰۰ تومان")}
            << QStringList {QStringLiteral("شمارش اول نوبت")};
        // With only a float and no sales the report still prints, with zero tomans and no card
        // row.
        QTest::newRow("no sales") << false << false << -1LL
                                  << QStringList {QStringLiteral("۰ تومان")}
                                  << QStringList {QStringLiteral("کارت")};
    }

    void shiftReport()
    {
        QFETCH(bool, withSales);
        QFETCH(bool, byHand);
        QFETCH(qint64, counted);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        // The log is closed first and then given a float, so it holds only the sales and moves
        // recorded below.
        ShiftLog log;
        waitTask(log.close());
        waitTask(log.setFloat(1000000));
        if (withSales) {
            // The sales differ only in method: only the cash sale adds to the expected drawer.
            waitTask(log.record({1, QStringLiteral("1"), 1500000, QStringLiteral("cash"),
                QStringLiteral("نقد"), QDateTime::currentDateTime(), {}}));
            waitTask(log.record({2, QStringLiteral("2"), 700000, QStringLiteral("card"),
                QStringLiteral("کارت"), QDateTime::currentDateTime(), {}}));
        }
        if (byHand) {
            const QDateTime at = QDateTime::currentDateTime();
            const QString who = QStringLiteral("مریم");
            // One move in and one out, with reasons. The report shows 20,000 in and 50,000 out.
            waitTask(log.addMove({at, who, 200000, QStringLiteral("پول خرد")}));
            waitTask(log.addMove({at, who, -500000, QStringLiteral("واریز به بانک")}));
            waitTask(log.addOpening({at, who, DrawerOpening::cashSale}));
            waitTask(log.addOpening({at, who, DrawerOpening::move}));
            // The notes and their counts, which sum to the counted figure given to shiftPdf in the
            // by-hand row.
            waitTask(log.setCount(
                true, {{200000, 10}, {100000, 1}, {50000, 1}, {20000, 1}, {10000, 1}}));
        }
        TillSettings settings;
        // counted −1 becomes nullopt, so the report prints without a count or a difference.
        const QByteArray pdf = shiftPdf(log, settings, format::toman, QStringLiteral("مریم"),
            counted < 0 ? std::nullopt : std::optional(counted), QStringLiteral("۹:۰۵"),
            QStringLiteral("۱۷:۳۰"), QStringLiteral("فروشگاه نمونه"));
        const QString text = pdfText(pdf);
        for (const QString &line : present)
            QVERIFY2(text.contains(bare(line)), qPrintable(line + QStringLiteral("\n") + text));
        for (const QString &line : absent)
            QVERIFY2(!text.contains(bare(line)), qPrintable(line + QStringLiteral("\n") + text));
        // Only a report with sales and a count is saved as the screenshot.
        if (withSales && counted >= 0)
            savePng(pdf, QStringLiteral("shift-report"));
    }

    // Renders for people to look at: a full receipt on each width, the 58 mm one with a long
    // name that must wrap between words and keep its non-joiners.
    void renders()
    {
        // Discount, tax, tender and customer are all set so each optional row appears in the
        // renders.
        ReceiptData data = sale();
        data.discount = 50000;
        data.vat = 100000;
        data.tendered = 2000000;
        data.customer = QStringLiteral("علی رضایی");
        // clang-format 14 miscounts the width of Persian text and splits it anew on every run.
        // clang-format off
        data.lines.push_back({QStringLiteral("دستمال‌کاغذی جعبه‌ای دولایهٔ نرم‌تر "
                                             "بسته‌بندی خانوادهٔ اقتصادی صد‌برگی"),
            3, QStringLiteral("بسته"), 2850000});
        // A footer long enough to wrap on both widths.
        TillSettings settings;
        settings.footer = QStringLiteral("کالای فروخته‌شده تا سه روز با فاکتور تعویض می‌شود.");
        // clang-format on
        savePng(receiptPdf(data, settings, format::toman), QStringLiteral("receipt-80mm"));
        settings.paper = 58;
        savePng(receiptPdf(data, settings, format::toman), QStringLiteral("receipt-58mm"));

        // The widget form of the receipt. The last argument sets its width, as paperRows checks.
        ReceiptPaper paper(data, format::toman, settings.footer, 260);
        saveScreenshot(&paper, QStringLiteral("receipt-paper-80mm"));
    }

    // Checks which named rows the ReceiptPaper widget builds for a given discount, tax and footer.
    void paperRows_data()
    {
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("vat");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("noRows");

        // A footer of spaces builds no footer row, and zero discount and tax build no rows for
        // them. The sale has no customer, so there is no customer row.
        QTest::newRow("plain") << 0LL << 0LL << QStringLiteral("  ")
                               << QStringList {"paper-total", "paper-method", "paper-date"}
                               << QStringList {"paper-discount", "paper-vat", "paper-footer",
                                      "paper-customer"};
        // Small non-zero amounts still build their rows, and the footer is shown trimmed.
        QTest::newRow("discount, tax and footer")
            << 10LL << 20LL << QStringLiteral(" تعویض تا سه روز ")
            << QStringList {"paper-discount", "paper-vat", "paper-footer"} << QStringList {};
    }

    void paperRows()
    {
        QFETCH(qint64, discount);
        QFETCH(qint64, vat);
        QFETCH(QString, footer);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, noRows);

        ReceiptData data = sale();
        data.discount = discount;
        data.vat = vat;
        const ReceiptPaper paper(data, format::toman, footer, 200);
        // The width passed in is the widget's width.
        QCOMPARE(paper.width(), 200);
        for (const QString &row : rows)
            QVERIFY2(named(&paper, row), qPrintable(row));
        for (const QString &row : noRows)
            QVERIFY2(!named(&paper, row), qPrintable(row));
        // The footer label exists only when rows list it; when it does, its text is the trimmed
        // footer.
        if (const auto *shown = named<QLabel>(&paper, QStringLiteral("paper-footer")))
            QCOMPARE(shown->text(), footer.trimmed());
    }
};

QTEST_MAIN(ReceiptTest)
#include "tst_receipt.moc"

/*
 * Checks the desktop printing helpers against a FakePrinting installed through platform::provide.
 * The fake records every print job and can be told to refuse the first job, fail to list printers
 * or cancel the print dialog. Each test gets a fresh fake with two installed printers. jobs and
 * refusedCopy call printPdf with TillSettings and inspect the recorded jobs. printOrSay and
 * messageBarReplaced run ::printOrSay and read the message bar it leaves on the window, while
 * closedPageSaysNothing deletes the window during the job.
 */
#include "gui_support.h"

#include "api/api_exception.h"
#include "desktop/printing.h"
#include "support/fake_printing.h"
#include "support/wait_task.h"

#include <QCoroTimer>
#include <QLabel>
#include <QTimer>

namespace {

// Points per millimetre: 72 points to the inch over 25.4 mm to the inch. So 58 mm comes to about
// 164.4 points.
constexpr qreal mm = 72.0 / 25.4;

} // namespace

class PrintingTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakePrinting> m_printing;

    QString barText(QWidget *window) const
    {
        const auto bars = window->findChildren<QWidget *>(QStringLiteral("message-bar"));
        if (bars.isEmpty())
            return {};
        // The last bar is read, since a replaced bar may still be waiting for its deferred
        // deletion.
        return named<QLabel>(bars.constLast(), QStringLiteral("message-bar-text"))->text();
    }

private Q_SLOTS:
    void initTestCase() { setUpApplication(); }

    void init()
    {
        m_printing = std::make_shared<FakePrinting>();
        // Display name mapped to an id; printerNamesInOrder expects the names back in this order.
        m_printing->installed = {{QStringLiteral("Office A4"), QStringLiteral("id-Office A4")},
            {QStringLiteral("XP-80C"), QStringLiteral("id-XP-80C")}};
        platform::provide<Printing>(m_printing);
    }

    void jobs_data()
    {
        QTest::addColumn<QString>("chosen"); // empty: none
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("roll");
        QTest::addColumn<QStringList>("printers"); // one entry a job; empty: the dialog

        QTest::newRow("no printer chosen") << QString() << 2 << true << QStringList {QString()};
        QTest::newRow("two copies, two jobs")
            << QStringLiteral("XP-80C") << 2 << true
            << QStringList {QStringLiteral("XP-80C"), QStringLiteral("XP-80C")};
        QTest::newRow("one copy") << QStringLiteral("XP-80C") << 1 << true
                                  << QStringList {QStringLiteral("XP-80C")};
        // A4 paper gives one job whatever the copies setting, while a roll printer gets one job
        // per copy.
        QTest::newRow("A4 once whatever the copies") << QStringLiteral("Office A4") << 2 << false
                                                     << QStringList {QStringLiteral("Office A4")};
        // Printer lookup is case-sensitive, so a name differing only in case falls back to the
        // dialog, the same as no printer at all.
        QTest::newRow("name differing in case is not found")
            << QStringLiteral("xp-80c") << 2 << true << QStringList {QString()};
        QTest::newRow("no longer installed")
            << QStringLiteral("Old printer") << 1 << true << QStringList {QString()};
    }

    void jobs()
    {
        QFETCH(QString, chosen);
        QFETCH(int, copies);
        QFETCH(bool, roll);
        QFETCH(QStringList, printers);

        TillSettings settings;
        settings.paper = 58;
        settings.copies = copies;
        if (!chosen.isEmpty())
            settings.printer = chosen;
        QVERIFY(waitTask(printPdf("%PDF", settings, QStringLiteral("receipt-1024"), roll)));

        QCOMPARE(int(m_printing->jobs.size()), printers.size());
        // A roll page has the paper's width, zero height and 4 mm margins, with 8 mm at the
        // bottom. A4 is 210 by 297 mm with 20 mm on every side.
        const PageFormat expected = roll
            ? PageFormat {QSizeF(58 * mm, 0), QMarginsF(4 * mm, 4 * mm, 4 * mm, 8 * mm)}
            : PageFormat {
                QSizeF(210 * mm, 297 * mm), QMarginsF(20 * mm, 20 * mm, 20 * mm, 20 * mm)};
        for (int i = 0; i < printers.size(); ++i) {
            QCOMPARE(m_printing->jobs[i].printer, printers[i]);
            QCOMPARE(m_printing->jobs[i].name, QStringLiteral("receipt-1024"));
            QCOMPARE(m_printing->jobs[i].format.size.width(), expected.size.width());
            QCOMPARE(m_printing->jobs[i].format.size.height(), expected.size.height());
            QCOMPARE(m_printing->jobs[i].format.margins, expected.margins);
        }
    }

    // Every copy is sent even when one is refused; the result says so.
    void refusedCopy()
    {
        // The first job is refused: printPdf reports failure, yet both copies are still sent.
        m_printing->firstJobRefused = true;
        TillSettings settings;
        settings.printer = QStringLiteral("XP-80C");
        settings.copies = 2;
        QVERIFY(!waitTask(printPdf("%PDF", settings, QStringLiteral("shift-report"))));
        QCOMPARE(int(m_printing->jobs.size()), 2);
    }

    void printerNamesInOrder()
    {
        QCOMPARE(waitTask(printerNames()),
            (QStringList {QStringLiteral("Office A4"), QStringLiteral("XP-80C")}));
    }

    void printOrSay_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("said"); // empty: nothing

        QTest::newRow("printed") << QString() << printedText;
        QTest::newRow("dialog cancelled") << QStringLiteral("cancel") << QString();
        QTest::newRow("service error")
            << QStringLiteral("api") << QStringLiteral("فاکتور پیدا نشد.");
        QTest::newRow("printers cannot be listed") << QStringLiteral("listing") << printFailedText;
        QTest::newRow("no printing service") << QStringLiteral("unregistered") << printFailedText;
        QTest::newRow("font or other failure") << QStringLiteral("other") << printFailedText;
    }

    void printOrSay()
    {
        QFETCH(QString, failure);
        QFETCH(QString, said);

        // Each row sets just one fault. The unregistered row removes the printing service
        // entirely.
        m_printing->listingFails = failure == QLatin1String("listing");
        m_printing->dialogCancelled = failure == QLatin1String("cancel");
        if (failure == QLatin1String("unregistered"))
            platform::provide<Printing>(nullptr);
        QWidget window;
        window.resize(800, 600);
        window.show();
        TillSettings settings;
        // With no printer chosen, the cancel row goes through the dialog, which the fake then
        // cancels.
        if (failure != QLatin1String("cancel"))
            settings.printer = QStringLiteral("XP-80C");
        // The api and other rows throw before anything is printed, so printOrSay's handling of
        // each exception type decides the text shown.
        const std::function<QCoro::Task<bool>()> job = [failure, settings]() -> QCoro::Task<bool> {
            if (failure == QLatin1String("api"))
                throw ApiException(QStringLiteral("فاکتور پیدا نشد."), 404);
            if (failure == QLatin1String("other"))
                throw std::runtime_error("font");
            co_return co_await printPdf("%PDF", settings, QStringLiteral("receipt-7"));
        };
        // The qualifier reaches the free function, since this slot shares its name.
        waitTask(::printOrSay(&window, job));
        QCOMPARE(barText(&window), said);
    }

    // A second message takes the place of the first; the bar goes after 4 seconds.
    void messageBarReplaced()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The unreachable co_return is what makes the lambda a coroutine.
        const auto fails = []() -> QCoro::Task<> {
            throw ApiException(QStringLiteral("یک"), 500);
            co_return;
        };
        waitTask(::printOrSay(&window, fails));
        waitTask(::printOrSay(&window, fails));
        // Delivering the deferred deletions removes the replaced bar, so exactly one remains to be
        // counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.findChildren<QWidget *>(QStringLiteral("message-bar")).size(), 1);
        const auto *timer = window.findChild<QTimer *>(QStringLiteral("message-bar-timer"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 4000);
    }

    // A page closed while its print ran hears nothing.
    void closedPageSaysNothing()
    {
        auto *window = new QWidget;
        window->show();
        QPointer<QWidget> gone(window);
        // A wait on QTimer::timeout itself would bind its private-signal tag from a null pointer.
        const auto job = [window]() -> QCoro::Task<> {
            // The window is deleted while the job runs; the QPointer gone becomes null, and the
            // job then throws.
            delete window;
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            throw std::runtime_error("printer refused");
        };
        waitTask(::printOrSay(window, job));
        QVERIFY(!gone);
        // No message bar may appear as a top-level window either.
        for (const QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(top->objectName() != QLatin1String("message-bar"));
    }
};

QTEST_MAIN(PrintingTest)
#include "tst_printing.moc"

/*
 * Checks the invoice list section of a till against a sandbox service that records requests and
 * can delay or replace replies. Before each slot, init resets the fixture and installs a fake
 * printer as the Printing provider. Most slots then call open() to build a right-to-left window
 * around one InvoicesSection and wait for its first page to load. The helpers find shown widgets
 * by object name, type into the search, pick a row and build JSON replies for the sandbox, while
 * pageRequests keeps only the list queries. cleanup destroys the screens before the session they
 * were built on, and onTheTill drives the whole SaleScreen instead.
 */
#include "sale_fixture.h"

#include "desktop/parts/rail_item.h"
#include "desktop/printing.h"
#include "desktop/sections/invoices_section.h"
#include "desktop/store.h"
#include "screens/invoice_screen.h"
#include "screens/sale/sale_screen.h"
#include "support/fake_printing.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/status_chip.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The invoice list against a sandbox: the search and its older replies, the pages, the preview
// and its print jobs, and the way back from the full invoice.
class InvoicesSectionTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    // Shared with platform::provide, so every print job the section starts lands in this fake's
    // jobs list, where the tests read its name, PDF and page format. A new one is made for each
    // test.
    std::shared_ptr<FakePrinting> m_printing;
    std::unique_ptr<TillPrefs> m_prefs;
    std::unique_ptr<QWidget> m_window;
    InvoicesSection *m_section = nullptr;
    std::function<void(qint64)> m_opened; // what the full invoice "does" while it is open
    // The pay flag from the last call of the opener. Tests compare it to tell the pay button
    // (true) from the details button (false).
    std::optional<bool> m_openedToPay;
    // Filled only by onTheTill. cleanup resets it before the window and the session it refers to.
    std::unique_ptr<SaleScreen> m_sale;

    // Builds a fresh window and section for one test and returns only once the window is exposed
    // and the first list request has finished, so tests start with rows in place.
    void open()
    {
        m_prefs = std::make_unique<TillPrefs>();
        m_window = std::make_unique<QWidget>();
        // Matches the direction onTheTill gives SaleScreen.
        m_window->setLayoutDirection(Qt::RightToLeft);
        QPalette page = m_window->palette();
        page.setColor(QPalette::Window, QColor::fromRgb(colors::page));
        m_window->setPalette(page);
        // Auto-fill makes the window paint the page colour set in its palette.
        m_window->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(16, 16, 16, 16);
        // The section awaits this to open the full invoice. It records the flag, runs the test's
        // callback if there is one, and completes at once, so whatever the section does after the
        // invoice closes happens right away.
        const auto opener = [this](qint64 id, bool pay) -> QCoro::Task<> {
            m_openedToPay = pay;
            if (m_opened)
                m_opened(id);
            co_return;
        };
        m_section = new InvoicesSection(
            *m_fixture.session, *m_prefs, m_fixture.session->unit(), opener, m_window.get());
        column->addWidget(m_section);
        // Works out to 1290 by 668.
        m_window->resize(1366 - 76, 768 - 64 - 36);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Waits up to 10 s for the first page.
        QTRY_VERIFY_WITH_TIMEOUT(!m_section->loading(), 10000);
    }

    // Several children can carry the same object name, and only a shown one counts, so a hidden
    // widget never satisfies a check. Returns nullptr when none is visible.
    template <typename T = QWidget> T *visible(const QString &key) const
    {
        for (T *widget : m_window->findChildren<T *>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    // Rows are named rowKey followed by the id. For example, id 500 gives rowKey + "500".
    QWidget *row(qint64 id) const { return visible(InvoicesSection::rowKey + QString::number(id)); }

    // Clearing with Ctrl+A and Backspace goes through key events, like the typing, so the section
    // sees each edit as a user's and restarts its search pause.
    void search(const QString &text)
    {
        auto *field = visible<QLineEdit>(InvoicesSection::searchKey);
        QVERIFY(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        typeText(field, text);
    }

    // Clicks 20 px in from the row's edge at half its height. It then waits for the detail with
    // this id and for the reprint button, which shows the preview is filled.
    void pick(qint64 id)
    {
        QWidget *target = row(id);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, target->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_section->detail() && m_section->detail()->summary.id == id, 10000);
        QTRY_VERIFY(visible(InvoicesSection::reprintKey));
    }

    // A page of `count` invoices numbered from 5000, ids from 500, the first without a number.
    static QByteArray page(int count, bool more, bool firstWithoutNumber = false)
    {
        // For example, page(2, false, true) gives ids 500 and 501 with dates 1403/05/01 and
        // 1403/05/02, and totals of 125000 and 250000 that are all still owed. The number of 500
        // is null and the number of 501 is "5001". The day repeats after nine rows, because it is
        // taken as i % 9.
        json::Json data = json::Json::array();
        for (int i = 0; i < count; ++i) {
            json::Json invoice = {{"id", 500 + i}, {"number", std::to_string(5000 + i)},
                {"type", "sale"}, {"type_label", "فاکتور فروش"}, {"status", "unpaid"},
                {"status_label", "پرداخت نشده"}, {"date", "1403/05/0" + std::to_string(1 + i % 9)},
                {"contact", nullptr}, {"total_rial", 125000 * (i + 1)}, {"paid_rial", 0},
                {"remaining_rial", 125000 * (i + 1)}};
            if (i == 0 && firstWithoutNumber)
                invoice["number"] = nullptr;
            data.push_back(invoice);
        }
        // Wrapped as {"data": [...], "has_more": more}, so the section asks for older pages only
        // while more is true.
        return QByteArray::fromStdString(json::Json({{"data", data}, {"has_more", more}}).dump());
    }

    // The full invoice 500 as the service would send it, without a number.
    static QByteArray detail500(bool canPdf)
    {
        // Its amounts match the first row of page(), and actions.can_pdf decides whether the
        // preview offers the A4 button.
        const json::Json invoice
            = {{"id", 500}, {"number", nullptr}, {"type", "sale"}, {"type_label", "فاکتور فروش"},
                {"status", "unpaid"}, {"status_label", "پرداخت نشده"}, {"date", "1403/05/01"},
                {"total_rial", 125000}, {"paid_rial", 0}, {"remaining_rial", 125000},
                {"lines",
                    {{{"line_id", 1}, {"name", "چای"}, {"qty", 1}, {"unit", "بسته"},
                        {"unit_price_rial", 125000}, {"total_rial", 125000}}}},
                {"totals", {{"subtotal_rial", 125000}}}, {"actions", {{"can_pdf", canPdf}}}};
        return QByteArray::fromStdString(invoice.dump());
    }

    // Requests on /invoices include detail fetches such as /invoices/500. Only those with a query
    // are kept, each cut to start at "/invoices?" so whatever comes before the path is dropped.
    static QStringList pageRequestsOf(const SaleFixture &fixture)
    {
        QStringList pages;
        for (const QString &request : fixture.requests(QStringLiteral("/invoices")))
            if (request.contains(QStringLiteral("/invoices?")))
                pages << request.mid(request.indexOf(QStringLiteral("/invoices?")));
        return pages;
    }
    QStringList pageRequests() const { return pageRequestsOf(m_fixture); }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        // One sandbox serves the whole run. If it fails to start, its error string is shown.
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    void init()
    {
        // Each test starts from a reset fixture, with no faults or delays left over.
        m_fixture.reset();
        m_printing = std::make_shared<FakePrinting>();
        // A single installed printer, so the receipt has a printer to go to.
        m_printing->installed = {{QStringLiteral("XP-80"), QStringLiteral("xp80")}};
        platform::provide<Printing>(m_printing);
        // Callbacks capture a test's locals by reference (see paymentFromThePreview), so a stale
        // one must never run in a later test.
        m_opened = nullptr;
    }

    void cleanup()
    {
        // The sale screen and the window, which owns the section, are torn down before the session
        // their sections were built on. m_section is only nulled because the window deleted it.
        m_sale.reset();
        m_window.reset();
        m_section = nullptr;
        m_prefs.reset();
        m_fixture.session.reset();
        // Withdraws the fake, so no later code prints to it.
        platform::provide<Printing>(nullptr);
    }

    // The search goes out 350 ms after the last key, once, with what the service can read.
    void searchIsSentOnceAsTheServiceReadsIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Persian digits are sent as ASCII digits.
        QTest::newRow("Persian digits")
            << QStringLiteral("۱۰۲") << QStringLiteral("/invoices?page=1&type=sale&q=102");
        // Spaces are dropped and the slash becomes a dot, so " ۱۴۰۳/ ۰۵ " is sent as q=1403.05.
        QTest::newRow("spaces and a slash") << QStringLiteral(
            " ۱۴۰۳/ ۰۵ ") << QStringLiteral("/invoices?page=1&type=sale&q=1403.05");
        QTest::newRow("Persian letters")
            << QStringLiteral("علی") << QStringLiteral("/invoices?page=1&type=sale&q=علی");
        // A blank search sends no q at all.
        QTest::newRow("nothing") << QStringLiteral(" ")
                                 << QStringLiteral("/invoices?page=1&type=sale");
    }
    void searchIsSentOnceAsTheServiceReadsIt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        open();
        // From here on, only the search's own requests are counted.
        m_fixture.sandbox->clearRequests();
        search(typed);
        // 200 ms is short of the pause, so nothing may have gone out yet.
        QTest::qWait(200);
        QVERIFY(pageRequests().isEmpty()); // not before the pause
        QTRY_COMPARE_WITH_TIMEOUT(pageRequests().size(), 1, 5000);
        // A further full pause plus a margin shows that no second request follows the first.
        QTest::qWait(InvoicesSection::searchDelayMs + 200);
        QCOMPARE(pageRequests(), QStringList {sent});
        QTRY_VERIFY(!m_section->loading());
    }

    // A reply to an older search that arrives after a newer one's is dropped whole.
    void anOlderReplyArrivingLastIsIgnored()
    {
        open();
        const std::size_t all = m_section->rows().size();
        QVERIFY(all > 0);
        // Only the next list request is held back, by 1.5 s.
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/invoices"), 1500, 1));
        search(QStringLiteral("نیست"));
        // Waiting for loading makes sure the slow search is really in flight before the second one
        // starts.
        QTRY_VERIFY_WITH_TIMEOUT(m_section->loading(), 2000); // the slow one is out
        search(QStringLiteral("۱"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_section->loading(), 5000);
        const std::size_t matching = m_section->rows().size();
        QVERIFY(matching > 0);
        // The slow reply (no invoice matches) comes in last.
        QTest::qWait(1800);
        QCOMPARE(m_section->rows().size(), matching);
        QVERIFY(!m_section->loading());
        // The table still shows the newer result's first row, not an empty list.
        QVERIFY(row(m_section->rows().front().id));
        QCOMPARE(pageRequests().filter(QStringLiteral("q=نیست")).size(), 1);
    }

    // "Older invoices" asks for the page after the last one loaded.
    void olderInvoicesAfterThreePagesAsksForPage4()
    {
        // A count of -1 makes every list request get the same 20 rows with has_more true, so each
        // click adds 20 rows.
        QVERIFY(m_fixture.sandbox->failWith(QStringLiteral("/invoices"), 200, page(20, true), -1));
        open();
        // After pages 1, 2 and 3, the clicks ask for pages 2, 3 and 4, which leaves 80 rows.
        for (int pages = 1; pages <= 3; ++pages) {
            QCOMPARE(m_section->rows().size(), std::size_t(20 * pages));
            auto *older = visible<QPushButton>(InvoicesSection::olderKey);
            QVERIFY(older);
            QTRY_VERIFY(older->isEnabled());
            QTest::mouseClick(older, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!m_section->loading(), 5000);
        }
        QCOMPARE(pageRequests().last(), QStringLiteral("/invoices?page=4&type=sale"));
        QCOMPARE(m_section->rows().size(), std::size_t(80));

        // The last page says there is no more: the button goes.
        QVERIFY(m_fixture.sandbox->clearFaults());
        // A single reply of 3 rows with has_more false: 80 + 3 = 83, and the button goes.
        QVERIFY(m_fixture.sandbox->failWith(QStringLiteral("/invoices"), 200, page(3, false), 1));
        QTest::mouseClick(visible<QPushButton>(InvoicesSection::olderKey), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_section->rows().size(), std::size_t(83), 5000);
        QVERIFY(!visible(InvoicesSection::olderKey));
    }

    // An invoice without a number: a dash in the table, its id in the print job's name, and no
    // A4 button when the service offers no PDF.
    void anInvoiceWithoutNumber()
    {
        // Both the list and invoice 500 are answered from the builders on every request.
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices"), 200, page(2, false, true), -1));
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices/500"), 200, detail500(false), -1));
        open();
        // A null number shows as a dash, while 5001 is shown in Persian digits.
        QCOMPARE(row(500)->findChild<QLabel *>(QStringLiteral("invoice-number"))->text(),
            QStringLiteral("—"));
        QCOMPARE(row(501)->findChild<QLabel *>(QStringLiteral("invoice-number"))->text(),
            QStringLiteral("۵۰۰۱"));
        pick(500);
        // The heading is the type label followed by a space, with no number after it.
        QCOMPARE(visible<ElidedLabel>(InvoicesSection::headingKey)->text(),
            QStringLiteral("فاکتور فروش "));
        QVERIFY(!visible(InvoicesSection::a4Key));
        QTest::mouseClick(visible<QPushButton>(InvoicesSection::reprintKey), Qt::LeftButton);
        QTRY_COMPARE(m_printing->jobs.size(), std::size_t(1));
        // With no number, the receipt job is named after id 500.
        QCOMPARE(m_printing->jobs.front().name, QStringLiteral("receipt-500"));
        QTRY_VERIFY(visible<QPushButton>(InvoicesSection::reprintKey)->isEnabled());
        QLabel *said = nullptr;
        // The message bar appears only after printing, so it is waited for. printedText is the
        // fixture's expected wording.
        QTRY_VERIFY(said = m_window->findChild<QLabel *>(QStringLiteral("message-bar-text")));
        QCOMPARE(said->text(), printedText);
    }

    // What is still owed is received from the preview, beside "return and void"; an invoice
    // paid in full offers no such button.
    void paymentFromThePreview()
    {
        open();
        // Relies on the sandbox's own data holding an owing invoice with a contact and one that is
        // fully paid.
        const auto owing = std::find_if(m_section->rows().begin(), m_section->rows().end(),
            [](const InvoiceSummary &row) { return row.remainingRial > 0 && row.contactId; });
        const auto paid = std::find_if(m_section->rows().begin(), m_section->rows().end(),
            [](const InvoiceSummary &row) { return row.remainingRial == 0; });
        QVERIFY(owing != m_section->rows().end() && paid != m_section->rows().end());
        const qint64 owingId = owing->id, paidId = paid->id;

        pick(paidId);
        QVERIFY(visible(InvoicesSection::detailsKey));
        QVERIFY(!visible(InvoicesSection::payKey));

        pick(owingId);
        auto *pay = visible<QPushButton>(InvoicesSection::payKey);
        QVERIFY(pay);
        QCOMPARE(pay->text(), QStringLiteral("دریافت وجه"));
        qint64 opened = 0;
        // Captures a local by reference. init clears it before the next test.
        m_opened = [&opened](qint64 id) { opened = id; };
        QTest::mouseClick(pay, Qt::LeftButton);
        QTRY_COMPARE(opened, owingId);
        QCOMPARE(m_openedToPay, std::optional<bool>(true));
        // The details button opens the same invoice with pay set to false.
        QTest::mouseClick(visible<QPushButton>(InvoicesSection::detailsKey), Qt::LeftButton);
        QTRY_COMPARE(m_openedToPay, std::optional<bool>(false));
    }

    // The A4 page is the service's PDF, printed once as a page, never as a roll.
    void a4PrintsTheServicePdf()
    {
        open();
        const InvoiceSummary first = m_section->rows().front();
        pick(first.id);
        auto *a4 = visible<QPushButton>(InvoicesSection::a4Key);
        QVERIFY(a4);
        QTest::mouseClick(a4, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_printing->jobs.size(), std::size_t(1), 10000);
        // The A4 job is named "invoice-" plus the number, which this row is expected to have.
        QCOMPARE(m_printing->jobs.front().name, QStringLiteral("invoice-") + *first.number);
        // The bytes start with the PDF header, so the service's file is printed unchanged.
        QVERIFY(m_printing->jobs.front().pdf.startsWith("%PDF"));
        // A page format with a height marks a page job rather than a roll.
        QCOMPARE(m_printing->jobs.front().format.size.height() > 0, true);
        QLabel *said = nullptr;
        QTRY_VERIFY(said = m_window->findChild<QLabel *>(QStringLiteral("message-bar-text")));
        QCOMPARE(said->text(), printedText);
    }

    // While a print job runs, neither print button starts another.
    void printJobsDoNotOverlap()
    {
        open();
        pick(m_section->rows().front().id);
        // Holds back only the detail fetch that the A4 print makes, for 800 ms, so the job stays
        // running long enough to check the buttons.
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/invoices/*"), 800, 1));
        QTest::mouseClick(visible<QPushButton>(InvoicesSection::a4Key), Qt::LeftButton);
        QTRY_VERIFY(!visible<QPushButton>(InvoicesSection::reprintKey)->isEnabled());
        QVERIFY(!visible<QPushButton>(InvoicesSection::a4Key)->isEnabled());
        // Opening the full invoice stays possible during a print.
        QVERIFY(visible<QPushButton>(InvoicesSection::detailsKey)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(
            visible<QPushButton>(InvoicesSection::reprintKey)->isEnabled(), 5000);
        // One click, one job, even after both buttons come back.
        QCOMPARE(m_printing->jobs.size(), std::size_t(1));
    }

    // Records of a wrong shape: a page is dropped without a word, a detail keeps the preview
    // waiting; nothing else happens.
    void unreadableRecordsAreDropped()
    {
        // The id arrives as a string, so the row cannot be read. One fault makes only the first
        // page wrong, and has_more is ignored along with the page.
        QVERIFY(m_fixture.sandbox->failWith(QStringLiteral("/invoices"), 200,
            R"({"data": [{"id": "12", "number": "12"}], "has_more": true})", 1));
        open();
        QVERIFY(m_section->rows().empty());
        auto *state = visible<EmptyState>(InvoicesSection::listStateKey);
        QVERIFY(state);
        QCOMPARE(state->messageLabel()->text(), QStringLiteral("فاکتوری پیدا نشد."));

        // The next request gets the sandbox's real data.
        search(QStringLiteral("۱"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_section->rows().empty(), 5000);
        const qint64 id = m_section->rows().front().id;
        // total_rial is not a number, so this detail cannot be read.
        QVERIFY(m_fixture.sandbox->failWith(QStringLiteral("/invoices/") + QString::number(id), 200,
            R"({"id": 1, "total_rial": "much"})", 1));
        // Not pick(), because pick() would wait for a detail that never comes.
        QTest::mouseClick(row(id), Qt::LeftButton, {}, QPoint(20, 10));
        // After half a second, the row stays selected but no detail or print button has appeared.
        QTest::qWait(500);
        QCOMPARE(m_section->selectedId(), std::optional<qint64>(id));
        QVERIFY(!m_section->detail());
        QVERIFY(!visible(InvoicesSection::reprintKey));
    }

    // The chosen invoice cannot be loaded: the service's message, and the preview keeps waiting
    // until another row is chosen.
    void aFailedInvoiceIsSaid()
    {
        open();
        const qint64 id = m_section->rows().front().id;
        // The service's own message is what appears in the message bar.
        QVERIFY(m_fixture.sandbox->failWith(QStringLiteral("/invoices/") + QString::number(id), 404,
            R"({"message": "فاکتور پیدا نشد."})", 1));
        QTest::mouseClick(row(id), Qt::LeftButton, {}, QPoint(20, 10));
        QLabel *said = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            said = m_window->findChild<QLabel *>(QStringLiteral("message-bar-text")), 5000);
        QCOMPARE(said->text(), QStringLiteral("فاکتور پیدا نشد."));
        QCOMPARE(m_section->selectedId(), std::optional<qint64>(id));
        QVERIFY(!visible(InvoicesSection::reprintKey));
        // Another row still loads, which shows the section did not get stuck.
        pick(m_section->rows().at(1).id);
    }

    // A failed first page offers to try again; a failed older page leaves the rows alone.
    void failedPages()
    {
        // The first page fails with 503, and the empty state shows the service's message and a
        // retry button.
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices"), 503, R"({"message": "سرویس در دسترس نیست."})", 1));
        open();
        auto *state = visible<EmptyState>(InvoicesSection::listStateKey);
        QVERIFY(state);
        QCOMPARE(state->messageLabel()->text(), QStringLiteral("سرویس در دسترس نیست."));
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_section->rows().empty(), 5000);

        // A 20-row page with has_more, for the search that follows. Its first id is 500.
        QVERIFY(m_fixture.sandbox->failWith(QStringLiteral("/invoices"), 200, page(20, true), 1));
        search(QStringLiteral("۵"));
        QTRY_VERIFY_WITH_TIMEOUT(m_section->rows().front().id == 500, 5000);
        // The next list request, which is the older page, fails.
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices"), 503, R"({"message": "سرویس در دسترس نیست."})", 1));
        QTest::mouseClick(visible<QPushButton>(InvoicesSection::olderKey), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_section->loading(), 5000);
        // The 20 rows stay, the older button can be clicked again, and no empty state covers the
        // list.
        QCOMPARE(m_section->rows().size(), std::size_t(20));
        QVERIFY(visible<QPushButton>(InvoicesSection::olderKey)->isEnabled());
        QVERIFY(!visible(InvoicesSection::listStateKey));
    }

    // Back from the full invoice, the list is loaded again and the same invoice chosen, with
    // what was done to it meanwhile.
    void backFromTheInvoiceShowsItsNewState()
    {
        open();
        const qint64 id = m_section->rows().front().id;
        pick(id);
        // The invoice is voided through the API as the owner while the full invoice is open.
        const QByteArray token = m_fixture.sandbox->signIn(SaleFixture::owner);
        // Runs inside the opener, before the section reloads, so the reload must pick up the void.
        m_opened = [&](qint64 opened) {
            QCOMPARE(opened, id);
            const auto reply
                = m_fixture.sandbox->send("POST", QStringLiteral("/invoices/%1/void").arg(id),
                    R"({"reason": "test", "payment_handling": "keep_on_account"})", token);
            QCOMPARE(reply.status, 200);
        };
        m_fixture.sandbox->clearRequests();
        QTest::mouseClick(visible<QPushButton>(InvoicesSection::detailsKey), Qt::LeftButton);
        // The detail fetched again after the return shows the void.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_section->detail() && m_section->detail()->summary.status == QStringLiteral("void"),
            10000);
        // Exactly one list request, for page 1 with no search.
        QCOMPARE(pageRequests(), QStringList {QStringLiteral("/invoices?page=1&type=sale")});
        QCOMPARE(m_section->selectedId(), std::optional<qint64>(id));
        // Both the preview chip and the row chip switch to the danger tone.
        QTRY_COMPARE(
            visible<StatusChip>(QStringLiteral("invoice-preview-status"))->tone(), Tone::danger);
        QCOMPARE(row(id)->findChild<StatusChip *>(QStringLiteral("invoice-status"))->tone(),
            Tone::danger);
    }

    // The rail's page on the till: the list with its preview, the invoice opened from it and
    // closed again, and a fresh list after leaving the page.
    void onTheTill()
    {
        // The section is created by the rail inside the till screen, not by open().
        m_sale = std::make_unique<SaleScreen>(*m_fixture.session);
        m_sale->setLayoutDirection(Qt::RightToLeft);
        m_sale->resize(1366, 768);
        m_sale->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sale.get()));
        QVERIFY(SaleFixture::ready(m_sale->state()));
        QTRY_VERIFY(m_sale->findChild<_RailItem *>(QStringLiteral("rail-invoices")));
        m_sale->findChild<_RailItem *>(QStringLiteral("rail-invoices"))->click();
        QTRY_VERIFY(m_section = m_sale->findChild<InvoicesSection *>());
        QTRY_VERIFY_WITH_TIMEOUT(!m_section->loading() && !m_section->rows().empty(), 10000);
        m_window.reset(); // the helpers look below the till now
        // The second row, so the chosen invoice is not the default first one.
        const qint64 id = m_section->rows().at(1).id;
        QWidget *target = nullptr;
        QTRY_VERIFY(
            target = m_sale->findChild<QWidget *>(InvoicesSection::rowKey + QString::number(id)));
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, target->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(m_sale->findChild<QWidget *>(InvoicesSection::reprintKey), 10000);
        // A screenshot with the preview filled.
        saveScreenshot(m_sale.get(), QStringLiteral("invoices-section"));

        m_fixture.sandbox->clearRequests();
        QTest::mouseClick(
            m_sale->findChild<QWidget *>(InvoicesSection::detailsKey), Qt::LeftButton);
        // The full invoice is opened inside the till and covers all of it.
        InvoiceScreen *screen = nullptr;
        QTRY_VERIFY(screen = m_sale->findChild<InvoiceScreen *>());
        QTRY_VERIFY_WITH_TIMEOUT(screen->detail(), 10000);
        QCOMPARE(screen->detail()->summary.id, id);
        QCOMPARE(screen->size(), m_sale->size());
        // Escape closes it, after which the list's page 1 and this invoice's detail are fetched
        // again. The detail is then at least the second fetch of it.
        QTest::keyClick(screen, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(
            pageRequestsOf(m_fixture).contains(QStringLiteral("/invoices?page=1&type=sale")),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_fixture.requests(QStringLiteral("/invoices/") + QString::number(id)).size() >= 2,
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_section->detail() && m_section->detail()->summary.id == id, 10000);

        // Leaving the page forgets the search; coming back starts again from page 1.
        auto *field = m_sale->findChild<QLineEdit *>(InvoicesSection::searchKey);
        // Leaves a search in the field to check that it is forgotten.
        field->setText(QStringLiteral("۱"));
        // Leaving the page destroys the section, which the next check waits for.
        m_sale->state().go(TillSection::sale);
        QTRY_VERIFY(!m_sale->findChild<InvoicesSection *>());
        m_sale->findChild<_RailItem *>(QStringLiteral("rail-invoices"))->click();
        QTRY_VERIFY(m_section = m_sale->findChild<InvoicesSection *>());
        // The new section starts with an empty search and no selection.
        QVERIFY(m_sale->findChild<QLineEdit *>(InvoicesSection::searchKey)->text().isEmpty());
        QVERIFY(!m_section->selectedId());
    }
};

// The test's main function. The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(InvoicesSectionTest)
#include "tst_invoices_section.moc"

#include "sale_fixture.h"

#include "api/api_client.h"
#include "api/docs.h"
#include "api/invoices.h"
#include "desktop/offline_lines.h"
#include "desktop/sections/outbox_section.h"
#include "desktop/sections/report_section.h"
#include "format.h"
#include "frame/gate.h"
#include "screens/login_screen.h"
#include "screens/payment_screen.h"
#include "screens/return_screen.h"
#include "screens/sale/desktop_layout.h"
#include "screens/sale/dialogs/sale_done_dialog.h"
#include "screens/sale/dialogs/set_aside_dialog.h"
#include "screens/sale/goods_area.h"
#include "screens/sale/receipt_pane.h"
#include "screens/sale/sale_screen.h"
#include "screens/sale/search_bar.h"
#include "ui/big_amount.h"
#include "ui/main_button.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QToolButton>

using namespace std::chrono_literals;

// The till against a sandbox that loses replies, stalls and revokes tokens, driven through the
// real sale screen as a cashier would: the service must end up with every sale exactly once.
class FaultSuiteTest : public QObject
{
    Q_OBJECT

    // Long enough for any honest reply on a busy machine, short enough to wait out in a test.
    static constexpr auto replyLimit = 1500ms;
    static constexpr int stall = 2000; // ms; a reply slower than replyLimit

    SaleFixture m_fixture;
    std::unique_ptr<QWidget> m_window;
    QByteArray m_token; // the owner's, for reading the service's books

    // The page the gate shows now, or the sale screen inside it.
    _Gate *gate() const { return m_window->findChild<_Gate *>(); }
    SaleScreen *screen() const
    {
        return gate() ? gate()->page()->findChild<SaleScreen *>() : nullptr;
    }
    SaleScreenState &state() const { return screen()->state(); }

    template <typename T = QWidget> T *visible(const QString &key) const
    {
        return visibleChild<T>(m_window.get(), key);
    }
    static SaleDoneDialog *confirmation() { return shownWindow<SaleDoneDialog>(); }

    // Signs in with a client whose requests give up after `limit`.
    void signIn(std::chrono::milliseconds limit = 20s)
    {
        m_fixture.reset(QString());
        m_fixture.session = std::make_unique<Session>(
            new ApiClient(m_fixture.sandbox->baseUrl(), nullptr, limit));
        waitTask(m_fixture.session->signIn(SaleFixture::owner, SandboxRunner::defaultPassword()));
        m_token = m_fixture.sandbox->signIn(SaleFixture::owner);
    }

    // The till as the program shows it: the gate, the shell, the sale screen.
    void show()
    {
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new _Gate(
            *m_fixture.session,
            [](Session &session, QWidget *parent) { return new SaleScreen(session, parent); },
            m_window.get()));
        m_window->resize(1366, 768);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(screen());
    }

    // Signed in and shown, the price list synchronised; false when it did not come up.
    bool openTill(std::chrono::milliseconds limit = 20s)
    {
        signIn(limit);
        show();
        return screen() && SaleFixture::ready(state());
    }

    // A code typed or scanned into the search field, then Enter.
    void scan(const QString &code) const
    {
        auto *field = visible<QLineEdit>(SaleSearchBar::fieldKey);
        QVERIFY(field);
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
    }

    void pressSell() const
    {
        QTRY_VERIFY(visible(ReceiptPane::sellKey) && visible(ReceiptPane::sellKey)->isEnabled());
        QTest::mouseClick(visible(ReceiptPane::sellKey), Qt::LeftButton);
    }

    // The confirmation of a recorded sale, closed with "فروش بعدی".
    void nextSale() const
    {
        SaleDoneDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = confirmation()));
        QTest::mouseClick(dialog->findChild<QWidget *>(SaleDoneDialog::nextKey), Qt::LeftButton);
        QTRY_VERIFY(!confirmation());
    }

    // "تلاش دوباره" on the offline banner, until the till is back.
    void retry() const
    {
        QTRY_VERIFY(visible(QStringLiteral("offline-banner-retry")));
        QTest::mouseClick(visible(QStringLiteral("offline-banner-retry")), Qt::LeftButton);
        QTRY_VERIFY(!state().offline());
    }

    // A good of the demo shop with a code of its own, so Enter on the code adds it at once.
    PosItem coded(qint64 from) const
    {
        const Catalogue &catalogue = state().catalogue();
        for (qsizetype i = 0; i < catalogue.length(); ++i)
            if (const PosItem item = catalogue.item(i); item.variantId >= from && item.barcode) {
                const std::optional<PosItem> hit = state().catalogue().byCode(*item.barcode);
                if (hit && hit->variantId == item.variantId)
                    return item;
            }
        return {};
    }

    json::Json read(const QString &path) const
    {
        const SandboxRunner::Reply reply = m_fixture.sandbox->send("GET", path, {}, m_token);
        return json::parse(reply.body).value_or(json::Json::object());
    }

    // The ids of the service's invoices of one type above `after`, newest first.
    QList<qint64> invoicesAfter(qint64 after, const QString &type = QStringLiteral("sale")) const
    {
        QList<qint64> ids;
        for (int page = 1;; ++page) {
            const json::Json list
                = read(QStringLiteral("/invoices?type=%1&page=%2").arg(type).arg(page));
            bool older = false;
            for (const json::Json &invoice : list.at("data")) {
                const qint64 id = invoice.at("id").get<qint64>();
                older = older || id <= after;
                if (id > after)
                    ids << id;
            }
            if (older || !json::flag(list, "has_more"))
                return ids;
        }
    }
    qint64 lastInvoice() const
    {
        const json::Json list = read(QStringLiteral("/invoices"));
        return list.at("data").empty() ? 0 : list.at("data").front().at("id").get<qint64>();
    }

    // The service's stock of a good in the first warehouse.
    double stock(const PosItem &item) const
    {
        const json::Json found
            = read(QStringLiteral("/pos/find?warehouse_id=1&q=") + item.sku.value_or(QString()));
        for (const json::Json &entry : found.at("data"))
            if (entry.at("variant_id").get<qint64>() == item.variantId)
                return entry.at("stock").get<double>();
        return std::nan("");
    }

    QList<qint64> cartIds() const
    {
        QList<qint64> ids;
        for (const CartLine &line : state().till().lines())
            ids << line.item.variantId;
        return ids;
    }

    // The sign-in screen filled in and sent, as after a sign-out.
    void signInOnScreen() const
    {
        auto *login = qobject_cast<LoginScreen *>(gate()->page());
        QVERIFY(login);
        for (const auto &[key, text] : {std::pair(LoginScreen::emailKey, SaleFixture::owner),
                 std::pair(LoginScreen::passwordKey, SandboxRunner::defaultPassword())}) {
            auto *field = named<QLineEdit>(login, key);
            field->clear();
            QTest::keyClicks(field, text);
        }
        QTest::mouseClick(named(login, LoginScreen::submitKey), Qt::LeftButton);
        QTRY_VERIFY(screen());
    }

    // The warehouse menu of the search bar.
    void chooseWarehouse(int position) const
    {
        auto *button = visible<QToolButton>(SaleSearchBar::warehouseKey);
        QVERIFY(button && button->isEnabled());
        button->menu()->actions().at(position)->trigger();
    }

    static QDialog *shownDialog(const QString &key)
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget);
                dialog && dialog->objectName() == key && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // The screen's save pressed while the service records but its reply is lost, then once more
    // when the connection is back; `done` is the dialog that confirms the record.
    void saveLostThenAgain(QDialog *screen, const QString &path, const QString &saveKey,
        const QString &errorKey, const QString &done, const QString &doneOk) const
    {
        QVERIFY(m_fixture.sandbox->dropAfterCommit(path, -1, QStringLiteral("POST")));
        QTest::mouseClick(screen->findChild<QWidget *>(saveKey), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QLabel *>(errorKey)->isVisible());
        // Perhaps recorded: the message, and that the same one waits and goes out again.
        const QString said = screen->findChild<QLabel *>(errorKey)->text();
        QVERIFY(said.startsWith(ApiException::connectionMessage()));
        QVERIFY(said.contains(QStringLiteral("دو بار ثبت نمی‌شود")));
        QVERIFY(!shownDialog(done));
        QVERIFY(m_fixture.sandbox->clearFaults());
        QTRY_VERIFY(screen->findChild<QWidget *>(saveKey)->isEnabled());
        QTest::mouseClick(screen->findChild<QWidget *>(saveKey), Qt::LeftButton);
        QDialog *confirmed = nullptr;
        QTRY_VERIFY((confirmed = shownDialog(done)));
        QTest::mouseClick(confirmed->findChild<QWidget *>(doneOk), Qt::LeftButton);
        const QStringList keys = m_fixture.keysPosted(path);
        QVERIFY(keys.size() >= 2);
        QCOMPARE(keys.count(keys.front()), keys.size());
    }

    // Selling through an outage switched on in the settings, as a manager would.
    // The tax rate comes from a quote the service gave, as after a first sale of the day.
    void sellThroughOutages() const
    {
        waitTask(state().prefs().change([](TillSettings &s) { s.offlineSales = true; }));
        QVERIFY(state().prefs().offlineSales());
        scan(SaleFixture::code42);
        QTRY_VERIFY(state().till().servedTaxRate());
        state().clearCart();
    }

    // Every request to the service fails unanswered until the faults are cleared; the till
    // learns it from the next request that fails (a scanned code's check).
    void cutConnection() const
    {
        QVERIFY(m_fixture.sandbox->closeWithoutReply(QStringLiteral("/*"), -1));
    }

    // One sale of these codes made by keyboard and mouse while the connection is cut: its
    // provisional number as the confirmation shows it.
    QString sellOffline(const QStringList &codes) const
    {
        for (const QString &code : codes)
            scan(code);
        [&] {
            QTRY_VERIFY(state().offline() && state().sellsOffline());
            QTRY_VERIFY(state().till().quote() && state().till().quote()->provisional);
            pressSell();
        }();
        SaleDoneDialog *dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = confirmation())); }();
        if (!dialog)
            return {};
        const QString number = dialog->findChild<QLabel *>(SaleDoneDialog::numberKey)->text();
        // No invoice to see yet: the sale is this computer's until the service records it.
        if (dialog->findChild<QWidget *>(SaleDoneDialog::invoiceKey))
            return {};
        nextSale();
        return number;
    }

    // The connection back: the banner's "تلاش دوباره" pressed whenever the till is offline,
    // until the outbox is empty or only refused sales wait.
    void postOutbox() const
    {
        QElapsedTimer waited;
        waited.start();
        while (state().outboxCount() > state().refusedCount() && waited.elapsed() < 120000) {
            if (QWidget *retry = visible(QStringLiteral("offline-banner-retry")))
                QTest::mouseClick(retry, Qt::LeftButton);
            QTest::qWait(100);
        }
        QCOMPARE(state().outboxCount(), state().refusedCount());
    }

    bool setSwitches(const json::Json &switches) const
    {
        return m_fixture.sandbox
                   ->control("POST", QStringLiteral("/switches"),
                       QByteArray::fromStdString(switches.dump()))
                   .status
            == 200;
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    void cleanup()
    {
        if (SaleDoneDialog *dialog = confirmation())
            dialog->reject();
        m_window.reset();
        m_fixture.session.reset();
    }

    // Thirty sales of two goods; every second one is recorded but its reply is lost, and the
    // journal sends it again once the till is back online.
    void thirtySalesHalfOfThemLost()
    {
        QVERIFY(openTill());
        const PosItem first = m_fixture.item(state(), 42);
        const PosItem second = coded(first.variantId + 1);
        QVERIFY(second.variantId);
        const qint64 before = lastInvoice();
        const double firstStock = stock(first);
        const double secondStock = stock(second);
        m_fixture.sandbox->clearRequests();

        constexpr int sales = 30;
        int lost = 0;
        for (int sale = 0; sale < sales; ++sale) {
            scan(*first.barcode);
            scan(*second.barcode);
            QTRY_COMPARE(state().till().lines().size(), size_t(2));
            if (sale % 2) {
                // The network stack sends a dropped request once more: it stays dropped.
                QVERIFY(m_fixture.sandbox->dropAfterCommit(QStringLiteral("/pos/sales"), -1));
                pressSell();
                QTRY_VERIFY(state().offline());
                QVERIFY(state().till().inDoubt());
                QVERIFY(!confirmation());
                QCOMPARE(invoicesAfter(before).size(), sale + 1); // recorded all the same
                QVERIFY(m_fixture.sandbox->clearFaults());
                ++lost;
                retry();
                // Back online, the journal sends the same sale again by itself.
                QTRY_VERIFY(!state().till().inDoubt());
                QVERIFY(state().till().lines().empty());
                QVERIFY(state().notice()
                    && state().notice()->startsWith(QStringLiteral("فروش در انتظار ثبت شد")));
                continue;
            }
            pressSell();
            nextSale();
            if (QTest::currentTestFailed())
                return;
            QVERIFY(state().till().lines().empty());
        }
        QCOMPARE(lost, sales / 2);

        const QList<qint64> recorded = invoicesAfter(before);
        QCOMPARE(recorded.size(), sales);
        QMap<QString, double> sold;
        for (const qint64 id : recorded) {
            const json::Json invoice = read(QStringLiteral("/invoices/%1").arg(id));
            for (const json::Json &line : invoice.at("lines"))
                sold[json::text(line, "name")] += line.at("qty").get<double>();
        }
        QCOMPARE(sold.value(first.name), double(sales));
        QCOMPARE(sold.value(second.name), double(sales));
        QCOMPARE(stock(first), firstStock - sales);
        QCOMPARE(stock(second), secondStock - sales);

        // Every lost sale went out again under its own key: one key per sale, none recorded twice.
        const QStringList keys = m_fixture.keysPosted(QStringLiteral("/pos/sales"));
        QVERIFY(keys.size() >= sales + lost);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), sales);
        QTRY_COMPARE(state().shift().sales().size(), size_t(sales));
        QSet<qint64> logged;
        for (const ShiftSale &sale : state().shift().sales())
            logged << sale.id;
        QCOMPARE(logged, QSet<qint64>(recorded.begin(), recorded.end()));
    }

    // The token is revoked while the cashier works: the next request signs the till out, and
    // after signing in again the cart is sold once, beside the sale made before (a sale that met
    // the revoked token waits in the journal and goes out again by itself).
    void aRevokedTokenSignsOut_data()
    {
        QTest::addColumn<QString>("at");
        QTest::newRow("sale") << QStringLiteral("/pos/sales");
        QTest::newRow("quote") << QStringLiteral("/pos/quote");
        QTest::newRow("search") << QStringLiteral("/pos/find");
    }
    void aRevokedTokenSignsOut()
    {
        QFETCH(QString, at);
        QVERIFY(openTill());
        const PosItem good = m_fixture.item(state(), 42);
        const qint64 before = lastInvoice();
        scan(*good.barcode);
        pressSell();
        nextSale();
        scan(*good.barcode);
        QTRY_VERIFY(state().till().quote() && !state().till().quoting());
        m_fixture.sandbox->clearRequests();

        QVERIFY(m_fixture.sandbox->revokeToken(m_fixture.session->api().token()->toUtf8()));
        if (at == QLatin1String("/pos/sales"))
            pressSell();
        else if (at == QLatin1String("/pos/quote"))
            QTest::mouseClick(
                visible(ReceiptPane::lineKey + QStringLiteral("0-add")), Qt::LeftButton);
        else
            typeText(visible<QLineEdit>(SaleSearchBar::fieldKey), QStringLiteral("شیر"));
        QTRY_VERIFY(qobject_cast<LoginScreen *>(gate()->page()));
        QCOMPARE(m_fixture.session->state(), SessionState::signedOut);
        QVERIFY(!m_fixture.store->values.contains(Session::tokenKey));
        QTRY_VERIFY(!m_window->findChild<SaleScreen *>());
        QVERIFY(!m_fixture.requests(at).isEmpty());
        // The sign-in screen says why, and asks the same user back.
        auto *login = qobject_cast<LoginScreen *>(gate()->page());
        QCOMPARE(named<QLabel>(login, LoginScreen::errorKey)->text(), LoginScreen::endedText);
        QCOMPARE(named<QLineEdit>(login, LoginScreen::emailKey)->text(), SaleFixture::owner);
        QTRY_COMPARE(
            login->window()->focusWidget(), named<QWidget>(login, LoginScreen::passwordKey));

        signInOnScreen();
        QVERIFY(screen() && SaleFixture::ready(state()));
        if (at == QLatin1String("/pos/sales")) {
            // The token was turned away, not the sale: the journal sends it with the new one.
            QTRY_VERIFY(m_fixture.session->journal().mine().empty());
            QTRY_VERIFY(state().till().lines().empty() && !state().till().inDoubt());
        } else {
            // The cart the session ended under is back on the counter.
            QTRY_COMPARE(cartIds(), QList<qint64> {good.variantId});
            QVERIFY(state().till().held().empty());
            pressSell();
            nextSale();
        }
        QTRY_COMPARE(invoicesAfter(before).size(), 2);
        const QList<qint64> recorded = invoicesAfter(before);
        QCOMPARE(recorded.size(), 2);
        QSet<qint64> logged;
        for (const ShiftSale &sale : state().shift().sales())
            logged << sale.id;
        QCOMPARE(logged, QSet<qint64>(recorded.begin(), recorded.end()));
        QCOMPARE(state().shift().sales().size(), size_t(2));
    }

    // A sale is recorded but its answer is lost; before it is sent again the till signs out (the
    // token revoked while the connection is down) or is closed. Once back, the journal sends the
    // same sale again by itself: it goes on the books and into the shift log once, and the
    // cashier is told.
    void aSaleInDoubtOutlivesTheTill_data()
    {
        QTest::addColumn<bool>("revoked");
        QTest::newRow("signed out by a revoked token") << true;
        QTest::newRow("the till closed and opened") << false;
    }
    void aSaleInDoubtOutlivesTheTill()
    {
        QFETCH(bool, revoked);
        QVERIFY(openTill());
        const PosItem good = m_fixture.item(state(), 42);
        const qint64 before = lastInvoice();
        const double stockBefore = stock(good);
        scan(*good.barcode);
        scan(*good.barcode);
        QTRY_COMPARE(state().till().lines().size(), size_t(1));
        QTRY_COMPARE(state().till().lines().front().qty, 2.0);
        m_fixture.sandbox->clearRequests();
        QVERIFY(m_fixture.sandbox->dropAfterCommit(QStringLiteral("/pos/sales"), -1));
        pressSell();
        QTRY_VERIFY(state().offline());
        QVERIFY(state().till().inDoubt());
        QCOMPARE(m_fixture.session->journal().mine().size(), size_t(1));
        QVERIFY(m_fixture.sandbox->clearFaults());

        if (revoked) {
            QVERIFY(m_fixture.sandbox->revokeToken(m_fixture.session->api().token()->toUtf8()));
            QTRY_VERIFY(visible(QStringLiteral("offline-banner-retry")));
            QTest::mouseClick(visible(QStringLiteral("offline-banner-retry")), Qt::LeftButton);
            QTRY_VERIFY(qobject_cast<LoginScreen *>(gate()->page()));
            QTRY_VERIFY(!m_window->findChild<SaleScreen *>());
            QCOMPARE(invoicesAfter(before).size(), 1);
            signInOnScreen();
        } else {
            m_window.reset();
            show();
        }
        QVERIFY(screen() && SaleFixture::ready(state()));
        QTRY_VERIFY(!state().till().inDoubt());
        QTRY_VERIFY(m_fixture.session->journal().mine().empty());
        QVERIFY(state().notice()
            && state().notice()->startsWith(QStringLiteral("فروش در انتظار ثبت شد")));
        QVERIFY(state().till().lines().empty());

        const QList<qint64> recorded = invoicesAfter(before);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(stock(good), stockBefore - 2);
        const QStringList keys = m_fixture.keysPosted(QStringLiteral("/pos/sales"));
        QVERIFY(keys.size() >= 2);
        QCOMPARE(keys.count(keys.front()), keys.size());
        QTRY_COMPARE(state().shift().sales().size(), size_t(1));
        QCOMPARE(state().shift().sales().front().id, recorded.front());
    }

    // A request that gets no answer in time takes the till offline; the cart waits, locked,
    // and comes back with the connection to be sold once (a sale that timed out, by the
    // journal's own re-send).
    void timeOutsGoOfflineAndBackWithTheCart_data()
    {
        QTest::addColumn<QString>("stalled");
        QTest::addColumn<bool>("knockStalls");
        QTest::newRow("search") << QStringLiteral("/pos/find") << false;
        QTest::newRow("sale") << QStringLiteral("/pos/sales") << false;
        QTest::newRow("search, then the first knock") << QStringLiteral("/pos/find") << true;
    }
    void timeOutsGoOfflineAndBackWithTheCart()
    {
        QFETCH(QString, stalled);
        QFETCH(bool, knockStalls);
        QVERIFY(openTill(replyLimit));
        const PosItem first = m_fixture.item(state(), 42);
        const PosItem second = coded(first.variantId + 1);
        scan(*first.barcode);
        scan(*second.barcode);
        scan(*first.barcode);
        const QList<qint64> cart {first.variantId, second.variantId};
        QTRY_VERIFY(state().till().quote() && !state().till().quoting());
        const qint64 total = state().till().quote()->totalRial;
        const qint64 before = lastInvoice();

        QVERIFY(m_fixture.sandbox->delay(stalled, stall, 1));
        if (stalled == QLatin1String("/pos/sales"))
            pressSell();
        else
            typeText(visible<QLineEdit>(SaleSearchBar::fieldKey), QStringLiteral("شیر"));
        QTRY_VERIFY_WITH_TIMEOUT(state().offline(), 3 * stall);
        QVERIFY(visible(DesktopLayout::bannerKey));
        QVERIFY(visible(ReceiptPane::lockKey));
        QVERIFY(!visible(ReceiptPane::lineKey + QLatin1Char('0')));
        QCOMPARE(cartIds(), cart);
        QCOMPARE(state().till().lines().front().qty, 2.0);

        if (knockStalls) {
            const int knocks = m_fixture.requests(QStringLiteral("/pos/setup")).size();
            QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/setup"), stall, 1));
            QTest::mouseClick(visible(QStringLiteral("offline-banner-retry")), Qt::LeftButton);
            QTRY_COMPARE(m_fixture.requests(QStringLiteral("/pos/setup")).size(), knocks + 1);
            QTest::qWait(stall); // the knock has given up by now
            QVERIFY(state().offline());
            QCOMPARE(cartIds(), cart);
        }
        retry();
        if (stalled == QLatin1String("/pos/sales")) {
            // The sale that timed out waits in the journal, which sends it again by itself.
            QTRY_VERIFY(!state().till().inDoubt());
            QVERIFY(state().till().lines().empty());
        } else {
            QTRY_VERIFY(visible(ReceiptPane::lineKey + QLatin1Char('1')));
            QCOMPARE(cartIds(), cart);
            QTRY_VERIFY(state().till().quote() && !state().till().quoting());
            QCOMPARE(state().till().quote()->totalRial, total);
            pressSell();
            nextSale();
        }
        QCOMPARE(invoicesAfter(before).size(), 1);
        QTRY_COMPARE(state().shift().sales().size(), size_t(1));
    }

    // The price list of the first warehouse is still on its way when the cashier picks the
    // second: what it brings lands nowhere, and the list ends up as the second warehouse's.
    void aSlowPageOfTheOldWarehouseAppliesNothing_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::newRow("the whole list, on opening") << true;
        QTest::newRow("changes, after a sale") << false;
    }
    void aSlowPageOfTheOldWarehouseAppliesNothing()
    {
        QFETCH(bool, whole);
        signIn();
        // The first warehouse's list would show 7 of good 42, the second's 3.
        QCOMPARE(m_fixture.sandbox
                     ->control("POST", QStringLiteral("/variants/42"),
                         R"({"price_rial": 1470000, "stock": {"1": 7, "2": 3}})")
                     .status,
            200);
        if (whole)
            QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/catalogue"), 300));
        show();
        QVERIFY(screen());
        if (whole) {
            QTRY_COMPARE(state().phase(), SalePhase::ready);
        } else {
            QVERIFY(SaleFixture::ready(state()));
            // The opening download is over (written too), so the sale's sync walks the changes
            // instead of joining it.
            QTRY_VERIFY(!state().catalogue().fetched());
            // The back office changes the price.
            QCOMPARE(
                m_fixture.sandbox
                    ->control("POST", QStringLiteral("/variants/42"), R"({"price_rial": 1480000})")
                    .status,
                200);
            m_fixture.sandbox->clearRequests();
            QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/catalogue"), 1000, 1));
            scan(SaleFixture::code42);
            pressSell();
            nextSale();
        }
        QTRY_VERIFY(!m_fixture.requests(QStringLiteral("/pos/catalogue?warehouse_id=1")).isEmpty());
        QVERIFY(!state().catalogue().wholeAt() || !whole);
        chooseWarehouse(1);
        QCOMPARE(state().till().warehouseId(), qint64(2));
        QVERIFY(m_fixture.sandbox->clearFaults());
        QTRY_VERIFY_WITH_TIMEOUT(state().catalogue().wholeAt(), 10000);
        QCOMPARE(state().catalogue().warehouseId(), qint64(2));
        QCOMPARE(m_fixture.item(state(), 42).stock, 3.0);
        QCOMPARE(m_fixture.item(state(), 18).stock, -2.0);
        QCOMPARE(m_fixture.item(state(), 42).priceRial, qint64(whole ? 1470000 : 1480000));
        // Written to this computer as the second warehouse's list.
        QTRY_VERIFY(!state().catalogue().isEmpty());
        // Written on a worker, after a short wait of its own.
        const QString path
            = m_fixture.folders->appSupport() + QStringLiteral("/") + Catalogue::fileName;
        const auto stored = [&path]() -> std::optional<json::Json> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return json::parse(file.readAll());
        };
        std::optional<json::Json> list;
        QTRY_VERIFY_WITH_TIMEOUT(
            (list = stored()) && list->value("warehouse_id", json::Json()) == json::Json(2), 10000);
        for (const json::Json &item : list->at("items"))
            if (item.at("variant_id").get<qint64>() == 42)
                QCOMPARE(item.at("stock").get<double>(), 3.0);
    }

    // Goods of a customer's sale come back; the reply is lost and the cashier saves again.
    void aLostReturnIsRecordedOnce()
    {
        m_fixture.reset();
        m_token = m_fixture.sandbox->signIn(SaleFixture::owner);
        const qint64 sale = 25; // a paid sale of one pack, to a customer
        const qint64 before = lastInvoice();
        const InvoiceDetail invoice = waitTask(invoices::detail(*m_fixture.session, sale));
        QCOMPARE(invoice.lines.size(), size_t(1));
        m_window = std::make_unique<QWidget>(); // stands in for the invoice screen
        auto *screen = new ReturnScreen(*m_fixture.session, invoice, m_window.get());
        QSignalSpy returned(screen, &ReturnScreen::returned);
        screen->open();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QTest::keyClicks(screen->findChild<QLineEdit *>(
                             ReturnScreen::qtyKey + QString::number(invoice.lines.front().lineId)),
            QStringLiteral("1"));
        const QString path = QStringLiteral("/invoices/%1/return").arg(sale);
        saveLostThenAgain(screen, path, ReturnScreen::saveKey, ReturnScreen::errorKey,
            ReturnScreen::doneKey, ReturnScreen::doneOkKey);
        QTRY_COMPARE(returned.size(), 1);

        QCOMPARE(invoicesAfter(before, QStringLiteral("sale_return")).size(), 1);
        QCOMPARE(invoicesAfter(before).size(), 0);
        const json::Json record = read(QStringLiteral("/invoices/%1").arg(sale));
        QCOMPARE(record.at("lines").front().at("returned_qty").get<double>(), 1.0);
    }

    // Money from a customer who owes; the reply is lost and the cashier saves again.
    // Fifty sales made while the connection is cut wait in the outbox, each under its own key;
    // when it returns, every third post loses its reply after the service committed it. The
    // service ends with every sale exactly once.
    void fiftyOfflineSalesReachTheServiceOnce()
    {
        QVERIFY(openTill());
        sellThroughOutages();
        const PosItem first = m_fixture.item(state(), 42);
        const PosItem second = coded(first.variantId + 1);
        QVERIFY(second.variantId);
        const qint64 before = lastInvoice();
        const double firstStock = stock(first);
        const double secondStock = stock(second);
        const double shownStock = first.stock;
        m_fixture.sandbox->clearRequests();
        cutConnection();

        constexpr int sales = 50;
        QSet<QString> numbers;
        for (int sale = 0; sale < sales; ++sale) {
            const QString number = sellOffline({*first.barcode, *second.barcode});
            QVERIFY(number.startsWith(QStringLiteral("م-")));
            numbers << number;
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(numbers.size(), sales);
        QCOMPARE(state().outboxCount(), sales);
        QCOMPARE(state().shift().provisionalCount(), sales);
        QCOMPARE(state().catalogue().find(first.variantId)->stock, shownStock - sales);

        QVERIFY(m_fixture.sandbox->clearFaults());
        QVERIFY(m_fixture.sandbox->addFault(QStringLiteral("/pos/sales"),
            QStringLiteral("drop_after_commit"), {{QStringLiteral("every"), 3}}, -1,
            QStringLiteral("POST")));
        postOutbox();
        QVERIFY(m_fixture.sandbox->clearFaults());
        QCOMPARE(state().outboxCount(), 0);
        QVERIFY(m_fixture.session->journal().mine().empty());

        const QList<qint64> recorded = invoicesAfter(before);
        QCOMPARE(recorded.size(), sales);
        QCOMPARE(stock(first), firstStock - sales);
        QCOMPARE(stock(second), secondStock - sales);
        const QStringList keys = m_fixture.keysPosted(QStringLiteral("/pos/sales"));
        QVERIFY(keys.size() > sales); // the lost replies were asked for again
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), sales);
        // The shift log's provisional entries took their invoices.
        QTRY_COMPARE(state().shift().provisionalCount(), 0);
        QSet<qint64> logged;
        for (const ShiftSale &sale : state().shift().sales())
            logged << sale.id;
        QCOMPARE(logged, QSet<qint64>(recorded.begin(), recorded.end()));
    }

    // With selling through outages on, a sale whose reply was lost does not lock the cart: it
    // waits in the outbox under its key, the next customer is served, and it is recorded once.
    void aSaleInDoubtMovesIntoTheOutbox()
    {
        QVERIFY(openTill());
        sellThroughOutages();
        const PosItem good = m_fixture.item(state(), 42);
        const qint64 before = lastInvoice();
        scan(*good.barcode);
        QTRY_VERIFY(state().till().quote() && !state().till().quote()->provisional);
        const qint64 quoted = state().till().quote()->totalRial;
        QVERIFY(m_fixture.sandbox->dropAfterCommit(QStringLiteral("/pos/sales"), -1));
        pressSell();
        SaleDoneDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = confirmation()));
        QVERIFY(!dialog->findChild<QWidget *>(SaleDoneDialog::invoiceKey));
        QVERIFY(dialog->findChild<QLabel *>(SaleDoneDialog::numberKey)
                    ->text()
                    .startsWith(QStringLiteral("م-")));
        nextSale();
        QVERIFY(state().till().lines().empty());
        QVERIFY(!state().till().inDoubt());
        QCOMPARE(state().outboxCount(), 1);
        QCOMPARE(m_fixture.session->journal().outbox().front().provisional->total, quoted);
        QVERIFY(m_fixture.sandbox->clearFaults());

        scan(*good.barcode); // the next customer, meanwhile
        QTRY_COMPARE(state().till().lines().size(), size_t(1));
        postOutbox();
        QCOMPARE(invoicesAfter(before).size(), 1);
        const QStringList keys = m_fixture.keysPosted(QStringLiteral("/pos/sales"));
        QCOMPARE(keys.count(keys.front()), keys.size());
        QTRY_COMPARE(state().shift().provisionalCount(), 0);
        QCOMPARE(state().till().lines().size(), size_t(1));
        // Announced as good news, in the success tone.
        QVERIFY(state().notice() && state().notice()->contains(QStringLiteral("ثبت شد؛ فاکتور")));
        QCOMPARE(state().noticeTone(), Tone::success);
        const auto said = [this]() -> QLabel * {
            const QWidget *box = visibleChild(screen(), GoodsArea::noticeKey);
            return box ? box->findChild<QLabel *>(QStringLiteral("notice-text")) : nullptr;
        };
        QTRY_VERIFY(said());
        QCOMPARE(said()->palette().color(QPalette::WindowText), strongColor(Tone::success));
    }

    // A sale the service refuses stays in the outbox with its words, however often it is sent;
    // sent again by a person once the service takes it, it is recorded once; set aside, it needs
    // a reason and stays on the shift report.
    void aRefusedSaleWaitsForAPerson()
    {
        QVERIFY(openTill());
        sellThroughOutages();
        const PosItem refused = m_fixture.item(state(), 42);
        const PosItem taken = coded(refused.variantId + 1);
        const qint64 before = lastInvoice();
        cutConnection();
        QVERIFY(!sellOffline({*refused.barcode}).isEmpty());
        QVERIFY(!sellOffline({*taken.barcode}).isEmpty());
        const QString aside = sellOffline({*refused.barcode});
        QVERIFY(m_fixture.sandbox->clearFaults());
        QVERIFY(setSwitches({{"refuse_variant", refused.variantId}}));
        postOutbox();
        QCOMPARE(state().outboxCount(), 2);
        QCOMPARE(state().refusedCount(), 2);
        QCOMPARE(invoicesAfter(before).size(), 1);
        QVERIFY(state().notice() && state().notice()->contains(QStringLiteral("دیگر فروخته")));

        // The outbox page, from the status bar's count.
        QTRY_VERIFY(visible(DesktopLayout::outboxCountKey));
        QTest::mouseClick(visible(DesktopLayout::outboxCountKey), Qt::LeftButton);
        QTRY_COMPARE(state().section(), TillSection::outbox);
        std::vector<JournalEntry> outbox = m_fixture.session->journal().outbox();
        const QString againKey = outbox.at(0).key;
        const QString asideKey = outbox.at(1).key;
        QVERIFY(outbox.at(0).refusal->contains(QStringLiteral("دیگر فروخته")));
        QTRY_VERIFY(visible(OutboxSection::resendKey + againKey));
        QTest::mouseClick(visible(OutboxSection::resendKey + againKey), Qt::LeftButton);
        QTest::qWait(300); // still refused: nothing changes
        QCOMPARE(state().outboxCount(), 2);

        QVERIFY(setSwitches({{"refuse_variant", nullptr}}));
        QTRY_VERIFY(visible(OutboxSection::resendKey + againKey));
        QTest::mouseClick(visible(OutboxSection::resendKey + againKey), Qt::LeftButton);
        QTRY_COMPARE(state().outboxCount(), 1);
        QCOMPARE(invoicesAfter(before).size(), 2);

        QTRY_VERIFY(visible(OutboxSection::setAsideKey + asideKey));
        QTest::mouseClick(visible(OutboxSection::setAsideKey + asideKey), Qt::LeftButton);
        QDialog *ask = nullptr;
        QTRY_VERIFY((ask = shownDialog(QStringLiteral("set-aside-dialog"))));
        QTest::mouseClick(ask->findChild<QWidget *>(SetAsideDialog::applyKey), Qt::LeftButton);
        QVERIFY(ask->isVisible()); // no reason, no setting aside
        QVERIFY(!ask->findChild<QLabel *>(SetAsideDialog::errorKey)->text().isEmpty());
        typeText(ask->findChild<QLineEdit *>(SetAsideDialog::reasonKey),
            QStringLiteral("کالا برگشت داده شد"));
        QTest::mouseClick(ask->findChild<QWidget *>(SetAsideDialog::applyKey), Qt::LeftButton);
        QTRY_COMPARE(state().outboxCount(), 0);
        QTRY_VERIFY(visible(OutboxSection::emptyKey));
        QCOMPARE(invoicesAfter(before).size(), 2);

        const std::vector<SetAsideSale> setAside = state().shift().setAsideInShift();
        QCOMPARE(setAside.size(), size_t(1));
        QCOMPARE(format::provisionalNumber(setAside.front().provisionalNumber), aside);
        QCOMPARE(setAside.front().reason, QStringLiteral("کالا برگشت داده شد"));
        state().go(TillSection::report);
        QWidget *report = nullptr;
        QTRY_VERIFY((report = visible(ReportSection::offlineKey)));
        QStringList said;
        for (const QLabel *label : report->findChildren<QLabel *>())
            said << label->text();
        QVERIFY2(said.contains(QStringLiteral("کالا برگشت داده شد")), qPrintable(said.join('|')));
        // Set aside, it waits no more: the report no longer counts it as a temporary sale.
        QCOMPARE(state().shift().provisionalCount(), 0);
        QVERIFY2(
            !said.contains(QStringLiteral("فروش موقت، هنوز ثبت نشده")), qPrintable(said.join('|')));
    }

    // While a refused sale is out again it cannot be set aside: its answer decides, and a
    // recorded one leaves it on the books only, not also on the list of sales set aside.
    void noSettingAsideWhileOut()
    {
        QVERIFY(openTill());
        sellThroughOutages();
        const PosItem refused = m_fixture.item(state(), 42);
        const qint64 before = lastInvoice();
        cutConnection();
        QVERIFY(!sellOffline({*refused.barcode}).isEmpty());
        QVERIFY(m_fixture.sandbox->clearFaults());
        QVERIFY(setSwitches({{"refuse_variant", refused.variantId}}));
        postOutbox();
        QCOMPARE(state().refusedCount(), 1);
        const QString key = m_fixture.session->journal().outbox().at(0).key;

        QVERIFY(setSwitches({{"refuse_variant", nullptr}}));
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/sales"), 1500));
        state().go(TillSection::outbox);
        QTRY_VERIFY(visible(OutboxSection::resendKey + key));
        QTest::mouseClick(visible(OutboxSection::resendKey + key), Qt::LeftButton);
        QTRY_VERIFY(m_fixture.session->journal().out(key));
        QTRY_VERIFY(!visible(OutboxSection::setAsideKey + key)->isEnabled());
        QVERIFY(!state().setAside(key, QStringLiteral("مشتری رفت")));
        QTRY_COMPARE(state().outboxCount(), 0);
        QCOMPARE(invoicesAfter(before).size(), 1);
        QTRY_VERIFY(state().shift().setAsideInShift().empty());
        QTest::qWait(100); // a record written late would show now
        QVERIFY(state().shift().setAsideInShift().empty());
        QVERIFY(m_fixture.sandbox->clearFaults());
    }

    // The service prices the sales 3 % above the list it served: the recorded totals differ
    // from the temporary receipts', and the page lists them until a person has seen them.
    void recordedTotalsThatDifferAreListed()
    {
        QVERIFY(openTill());
        sellThroughOutages();
        const PosItem good = m_fixture.item(state(), 42);
        cutConnection();
        const QString number = sellOffline({*good.barcode});
        const qint64 shown = m_fixture.session->journal().outbox().front().provisional->total;
        QVERIFY(m_fixture.sandbox->clearFaults());
        QVERIFY(setSwitches({{"sale_markup_percent", 3}}));
        postOutbox();
        QTRY_COMPARE(state().shift().differences().size(), size_t(1));
        const ShiftSale sale = state().shift().differences().front();
        QCOMPARE(sale.provisionalTotal, std::optional(shown));
        QVERIFY(sale.total > shown);
        QCOMPARE(format::provisionalNumber(*sale.provisionalNumber), number);

        state().go(TillSection::outbox);
        const QString key = *sale.key;
        QTRY_VERIFY(visible(OutboxSection::acknowledgeKey + key));
        QTest::mouseClick(visible(OutboxSection::acknowledgeKey + key), Qt::LeftButton);
        QTRY_VERIFY(visible(OutboxSection::emptyKey));
        QVERIFY(state().shift().differences().front().acknowledged);
        // Still on the shift report.
        QCOMPARE(offlineSaleLines(state().shift(), state().unit()).size(), 1);
        QVERIFY(setSwitches({{"sale_markup_percent", 0}}));
    }

    // Twenty sales kept offline, then the back office moves the price of every good they sold
    // by 3 %, then the connection comes back. Raised: the shop honours its temporary receipts,
    // so the books' totals and cash equal them (to the rial where the service's rounding
    // allows, else just below), and the outbox page shows the discount. Lowered: each sale is
    // recorded at the service's lower total and listed for a person.
    void offlineSalesKeepTheirReceiptTotals_data()
    {
        QTest::addColumn<int>("percent");
        QTest::newRow("prices raised 3 %") << 3;
        QTest::newRow("prices lowered 3 %") << -3;
    }

    void offlineSalesKeepTheirReceiptTotals()
    {
        QFETCH(int, percent);
        QVERIFY(openTill());
        sellThroughOutages();
        const PosItem first = m_fixture.item(state(), 42);
        const PosItem second = coded(first.variantId + 1);
        QVERIFY(second.variantId);
        const qint64 before = lastInvoice();
        const auto books = [this] {
            return *json::parse(m_fixture.sandbox->control("GET", QStringLiteral("/books")).body);
        };
        cutConnection();
        constexpr int sales = 20;
        for (int sale = 0; sale < sales; ++sale) {
            QStringList codes {*first.barcode};
            for (int more = 0; more < sale % 3; ++more)
                codes << *second.barcode;
            QVERIFY(!sellOffline(codes).isEmpty());
            if (QTest::currentTestFailed())
                return;
        }
        QMap<QString, qint64> shown; // the temporary receipts' totals, by key
        for (const JournalEntry &entry : m_fixture.session->journal().outbox())
            shown.insert(entry.key, entry.provisional->total);
        QCOMPARE(shown.size(), sales);

        QVERIFY(m_fixture.sandbox->clearFaults());
        for (const PosItem &item : {first, second}) {
            const json::Json price
                = {{"price_rial", item.priceRial + item.priceRial * percent / 100}};
            QCOMPARE(m_fixture.sandbox
                         ->control("POST", QStringLiteral("/variants/%1").arg(item.variantId),
                             QByteArray::fromStdString(price.dump()))
                         .status,
                200);
        }
        postOutbox();
        QCOMPARE(state().outboxCount(), 0);
        QTRY_COMPARE(state().shift().provisionalCount(), 0);

        const json::Json after = books();
        QMap<qint64, qint64> booked; // invoice id to its total
        for (const json::Json &invoice : after.at("data"))
            if (invoice.at("type") == "sale" && invoice.at("id").get<qint64>() > before)
                booked.insert(
                    invoice.at("id").get<qint64>(), invoice.at("total_rial").get<qint64>());
        // What the books took in for each sale, as its invoice says.
        qint64 cash = 0;
        for (auto invoice = booked.cbegin(); invoice != booked.cend(); ++invoice)
            cash += read(QStringLiteral("/invoices/%1").arg(invoice.key()))
                        .value("paid_rial", qint64(0));
        QCOMPARE(booked.size(), sales);
        qint64 receipts = 0;
        qint64 recorded = 0;
        int exact = 0;
        for (const ShiftSale &sale : state().shift().sales()) {
            QVERIFY(sale.key && shown.contains(*sale.key));
            const qint64 receipt = shown.value(*sale.key);
            const qint64 total = booked.value(sale.id);
            receipts += receipt;
            recorded += total;
            if (percent > 0) {
                QVERIFY2(total <= receipt && receipt - total <= 1,
                    qPrintable(QStringLiteral("%1 against %2").arg(total).arg(receipt)));
                QVERIFY(sale.servedTotal && *sale.servedTotal > receipt);
                exact += total == receipt;
            } else {
                QVERIFY(total < receipt);
                QVERIFY(!sale.servedTotal);
            }
        }
        QCOMPARE(cash, recorded); // the books took in cash what they recorded
        qInfo("receipts %lld, books %lld, cash %lld; %d of %d to the rial", receipts, recorded,
            cash, exact, sales);
        state().go(TillSection::outbox);
        if (percent > 0) {
            QVERIFY(receipts - recorded <= sales);
            QVERIFY(state().shift().differences().empty());
            const QString key = *state().shift().sales().front().key;
            QTRY_VERIFY(visible(OutboxSection::honouredKey + key));
        } else {
            QCOMPARE(state().shift().differences().size(), size_t(sales));
            const QString key = *state().shift().differences().front().key;
            QTRY_VERIFY(visible(OutboxSection::acknowledgeKey + key));
        }
    }

    // A till that never had a tax rate from the service would print receipts without tax: it
    // does not sell offline, and the banner says why.
    void noTaxRateNoOfflineSales()
    {
        QVERIFY(openTill());
        waitTask(state().prefs().change([](TillSettings &s) { s.offlineSales = true; }));
        QVERIFY(!state().till().servedTaxRate());
        cutConnection();
        scan(SaleFixture::code42);
        QTRY_VERIFY(state().offline());
        QVERIFY(!state().sellsOffline());
        QVERIFY(state().lookOnly());
        const QString why = state().outboxFull().value_or(QString());
        QVERIFY(why.contains(QStringLiteral("نرخ مالیات")));
        const auto banner = [this] {
            const QList<QLabel *> labels = m_window->findChildren<QLabel *>();
            return std::any_of(labels.begin(), labels.end(), [](const QLabel *label) {
                return label->isVisible() && label->text().contains(QStringLiteral("نرخ مالیات"));
            });
        };
        QTRY_VERIFY(banner());
        QVERIFY(m_fixture.sandbox->clearFaults());
    }

    // Offline, a card-terminal sale without its terminal is refused before any receipt, in the
    // service's words; nothing waits for the service.
    void offlineTerminalSaleNeedsItsTerminal()
    {
        QVERIFY(openTill());
        sellThroughOutages();
        QVERIFY(!state().till().terminalId()); // the demo shop has two
        cutConnection();
        scan(SaleFixture::code42);
        QTRY_VERIFY(state().offline() && state().sellsOffline());
        state().setMethod(QStringLiteral("pos"));
        QTRY_VERIFY(state().till().quote());
        pressSell();
        QTRY_COMPARE(state().notice(), std::optional(QStringLiteral("کارتخوان را انتخاب کنید.")));
        QVERIFY(!confirmation());
        QVERIFY(m_fixture.session->journal().outbox().empty());
        QCOMPARE(state().till().lines().size(), size_t(1));
        QVERIFY(m_fixture.sandbox->clearFaults());
    }

    // Less cash handed over than the total is no sale paid in full: the sale button says what
    // is missing and nothing is recorded; the whole amount records it.
    void aShortCashTenderIsNotRecorded()
    {
        QVERIFY(openTill());
        const qint64 before = lastInvoice();
        scan(SaleFixture::code42);
        QTRY_VERIFY(state().till().quote() && !state().till().quoting());
        const qint64 total = state().till().quote()->totalRial;
        state().setTendered(total - 501);
        auto *sell = visible<MainButton>(ReceiptPane::sellKey);
        QTRY_VERIFY((sell = visible<MainButton>(ReceiptPane::sellKey)) && !sell->isEnabled());
        const QString missing = format::money(501, state().unit());
        QVERIFY2(sell->text().contains(missing), qPrintable(sell->text()));
        waitTask(state().sell(m_window.get()));
        QCOMPARE(lastInvoice(), before);
        QVERIFY(state().notice() && state().notice()->contains(missing));
        state().setTendered(total);
        pressSell();
        nextSale();
        QVERIFY(lastInvoice() > before);
    }

    // Closing a shift first posts what waits; while sales of the shift still wait or were
    // refused it is not closed, and the cashier is told how many and what to do.
    void aShiftDoesNotCloseOverWaitingSales()
    {
        QVERIFY(openTill());
        sellThroughOutages();
        QVERIFY(!m_fixture.sandbox
                     ->send("POST", QStringLiteral("/pos/shift/open"),
                         R"({"opening_cash_rial": 0})", m_token)
                     .body.isEmpty());
        waitTask(state().desk().refresh());
        QVERIFY(state().desk().current());
        const PosItem refused = m_fixture.item(state(), 42);
        const PosItem taken = coded(refused.variantId + 1);
        cutConnection();
        QVERIFY(!sellOffline({*refused.barcode}).isEmpty());
        QVERIFY(!sellOffline({*taken.barcode}).isEmpty());

        std::optional<QString> why = waitTask(state().desk().mayClose());
        QVERIFY(why && why->contains(QStringLiteral("۲ فروش این نوبت")));
        QVERIFY(why->contains(QStringLiteral("منتظر ارسال")));

        QVERIFY(m_fixture.sandbox->clearFaults());
        QVERIFY(setSwitches({{"refuse_variant", refused.variantId}}));
        why = waitTask(state().desk().mayClose());
        QVERIFY(why && why->contains(QStringLiteral("۱ فروش این نوبت")));
        QVERIFY(why->contains(QStringLiteral("نپذیرفت")));
        QCOMPARE(state().outboxCount(), 1);

        // The close pressed on the report: refused with the same words, nothing sent.
        state().go(TillSection::report);
        m_fixture.sandbox->clearRequests();
        QTRY_VERIFY(visible<QLineEdit>(ReportSection::countedKey));
        typeText(visible<QLineEdit>(ReportSection::countedKey), QStringLiteral("1000"));
        QTest::mouseClick(visible(ReportSection::closeKey), Qt::LeftButton);
        QTest::qWait(300);
        QVERIFY(!shownDialog(QStringLiteral("shift-close-dialog")));
        QVERIFY(m_fixture.requests(QStringLiteral("/pos/shift/close")).isEmpty());
        waitTask(state().desk().refresh());
        QVERIFY(state().desk().current());
        QVERIFY(setSwitches({{"refuse_variant", nullptr}}));
    }

    // Cash moves into the drawer's figures from one place: a return answered by the journal's
    // own re-send and a void's cash handed back reach the shift log, whichever page is open, and
    // the report's sales and cash are net of them.
    void voidsAndReturnsReachTheShift()
    {
        QVERIFY(openTill());
        QList<qint64> ids;
        for (int sale = 0; sale < 2; ++sale) {
            scan(SaleFixture::code42);
            scan(SaleFixture::code42);
            QTRY_VERIFY(state().till().quote() && !state().till().quoting());
            pressSell();
            nextSale();
            ids << lastInvoice();
        }
        QTRY_COMPARE(state().shift().sales().size(), size_t(2));
        const qint64 sold = state().shift().total();
        const qint64 drawer = state().shift().expectedCash();
        const qint64 voided = state().shift().saleOf(ids[0])->total;

        // A void with the money handed back, from the invoice pages' sheet.
        Docs docs(m_fixture.session->api());
        waitTask(docs.voidInvoice(ids[0], QStringLiteral("refund"), QStringLiteral("اشتباه")));
        m_fixture.session->journal().tellVoided(ids[0], QStringLiteral("refund"));

        // A return of one pack, refunded in cash, whose reply is lost; the journal sends it again.
        const InvoiceDetail detail
            = InvoiceDetail::fromJson(read(QStringLiteral("/invoices/%1").arg(ids[1])));
        ReturnDraft draft(detail);
        draft.setQuantity(draft.lines().front().lineId, QStringLiteral("1"));
        draft.setRefund(true);
        draft.setAccount(state().till().cashAccountId());
        // Every try loses its reply: the network stack sends a lost POST again by itself.
        QVERIFY(m_fixture.sandbox->dropAfterCommit(
            QStringLiteral("/invoices/%1/return").arg(ids[1]), -1, QStringLiteral("POST")));
        try {
            waitTask(m_fixture.session->journal().submit(*draft.entry(ids[1])));
            QFAIL("the reply was lost");
        } catch (const ApiException &) {
        }
        QVERIFY(m_fixture.sandbox->clearFaults());
        QVERIFY(waitTask(m_fixture.session->journal().resendMine()));
        QTRY_COMPARE(state().shift().refunds().size(), size_t(2));
        const qint64 returned = state().shift().refunds().back().amount;
        QVERIFY(returned > 0);
        QCOMPARE(state().shift().refunds().back().cash, returned);
        QCOMPARE(state().shift().total(), sold - voided - returned);
        QCOMPARE(state().shift().expectedCash(), drawer - voided - returned);

        state().go(TillSection::report);
        QWidget *card = nullptr;
        QTRY_VERIFY((card = visible(ReportSection::refundsKey)));
        const QString net = format::money(sold - voided - returned, state().unit(), false);
        const auto shown = [this, &net] {
            const QList<BigAmount *> figures = m_window->findChildren<BigAmount *>();
            return std::any_of(figures.begin(), figures.end(), [&net](const BigAmount *figure) {
                return figure->isVisible() && figure->text().contains(net);
            });
        };
        QTRY_VERIFY(shown());
    }

    // Sales waiting in the outbox outlive a restart and a sign-out: they are posted once, at the
    // next start or sign-in of the same user.
    void waitingSalesOutliveARestartAndASignOut()
    {
        QVERIFY(openTill());
        sellThroughOutages();
        const PosItem good = m_fixture.item(state(), 42);
        const qint64 before = lastInvoice();
        cutConnection();
        QVERIFY(!sellOffline({*good.barcode}).isEmpty());
        QVERIFY(!sellOffline({*good.barcode, *good.barcode}).isEmpty());

        // The program closed and started again, the connection still cut.
        m_window.reset();
        m_fixture.session = std::make_unique<Session>(m_fixture.sandbox->baseUrl());
        waitTask(m_fixture.session->restore());
        show();
        QTRY_VERIFY(state().offline());
        QCOMPARE(state().outboxCount(), 2);
        // It sells on after the restart, from the copies of the setup and the profile.
        QVERIFY(!sellOffline({*good.barcode}).isEmpty());
        QCOMPARE(state().outboxCount(), 3);

        // Signing out asks first, and says that they stay.
        spawn(state().signOut(screen()));
        QMessageBox *question = nullptr;
        QTRY_VERIFY((question
            = qobject_cast<QMessageBox *>(shownDialog(QStringLiteral("sign-out-dialog")))));
        QVERIFY(question->text().contains(keptWorkText));
        QTest::mouseClick(
            question->findChild<QWidget *>(QStringLiteral("sign-out-confirm")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<LoginScreen *>(gate()->page()));
        QCOMPARE(m_fixture.session->journal().outbox().size(), size_t(0)); // nobody's signed in
        QVERIFY(m_fixture.sandbox->clearFaults());
        signInOnScreen();
        QVERIFY(SaleFixture::ready(state()));
        QTRY_COMPARE(state().outboxCount(), 0);
        QCOMPARE(invoicesAfter(before).size(), 3);
        QTRY_COMPARE(state().shift().provisionalCount(), 0);
    }

    // Past the outbox's limit the till stops selling offline and says why; the prices stay.
    void theOutboxHasALimit()
    {
        QVERIFY(openTill());
        waitTask(state().prefs().change([](TillSettings &s) {
            s.offlineSales = true;
            s.offlineMaxSales = 2;
        }));
        // A till sells offline only once the service gave it a tax rate.
        scan(SaleFixture::code42);
        QTRY_VERIFY(state().till().servedTaxRate());
        state().clearCart();
        const PosItem good = m_fixture.item(state(), 42);
        cutConnection();
        QVERIFY(!sellOffline({*good.barcode}).isEmpty());
        QVERIFY(!sellOffline({*good.barcode}).isEmpty());
        QVERIFY(!state().sellsOffline());
        QVERIFY(state().lookOnly());
        QVERIFY(state().outboxFull()->contains(QStringLiteral("۲ فروش")));
        QTRY_VERIFY(visible<QLabel>(DesktopLayout::bannerKey + QStringLiteral("-text")));
        QCOMPARE(visible<QLabel>(DesktopLayout::bannerKey + QStringLiteral("-text"))->text(),
            *state().outboxFull());
        QVERIFY(m_fixture.sandbox->clearFaults());
        postOutbox();
        QVERIFY(!state().outboxFull());
    }

    void aLostPaymentIsRecordedOnce()
    {
        m_fixture.reset();
        m_token = m_fixture.sandbox->signIn(SaleFixture::owner);
        const qint64 sale = 18; // owes 204,600 toman, nothing paid yet
        const InvoiceDetail invoice = waitTask(invoices::detail(*m_fixture.session, sale));
        m_window = std::make_unique<QWidget>();
        auto *screen = new PaymentScreen(*m_fixture.session, invoice, m_window.get());
        QSignalSpy saved(screen, &PaymentScreen::saved);
        screen->open();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        // The customer's open invoices have come, with this one's remainder as the amount.
        QTRY_VERIFY(
            screen->findChild<QWidget *>(PaymentScreen::invoiceKey + QString::number(sale)));
        auto *amount = screen->findChild<QLineEdit *>(PaymentScreen::amountKey);
        QTRY_COMPARE(amount->text(), QStringLiteral("۲۰۴٬۶۰۰"));
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("100000"));
        saveLostThenAgain(screen, QStringLiteral("/payments"), PaymentScreen::saveKey,
            PaymentScreen::errorKey, PaymentScreen::resultKey, PaymentScreen::resultOkKey);
        QTRY_COMPARE(saved.size(), 1);

        const json::Json record = read(QStringLiteral("/invoices/%1").arg(sale));
        QCOMPARE(record.at("payments").size(), size_t(1));
        QCOMPARE(record.at("payments").front().at("amount_rial").get<qint64>(), qint64(1000000));
        QCOMPARE(record.at("remaining_rial").get<qint64>(), qint64(1046000));
    }
};

QTEST_MAIN(FaultSuiteTest)
#include "tst_fault_suite.moc"

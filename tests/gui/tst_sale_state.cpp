/*
 * Drives SaleScreenState through its search, scan, discount, quantity, warehouse, offline and
 * selling flows against a sandbox service, and checks the state's values rather than anything
 * drawn. Before each test, init resets the fixture. Most tests then build a state with open or
 * openReady and steer the sandbox with delays, failures and closed connections. They compare the
 * cart, results, phase and notices, and use the sandbox's recorded requests as proof of what was
 * sent. Timing carries much of the proof: short waits show nothing went out yet, and long waits
 * let a held answer arrive before checking that it changed nothing.
 */
#include "sale_fixture.h"

#include "format.h"
#include "screens/sale/dialogs/discount_dialog.h"
#include "screens/sale/dialogs/quantity_dialog.h"
#include "screens/sale/dialogs/sale_done_dialog.h"
#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

// QTest::addColumn and QFETCH only accept types known to the meta-type system, so the data-driven
// tests below need these three declarations.
Q_DECLARE_METATYPE(SalePhase)
Q_DECLARE_METATYPE(DiscountAnswer)
Q_DECLARE_METATYPE(std::optional<double>)

// The sale screen's state and flows against a sandbox, without pixels.
class SaleStateTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    // Holds the state under test from open until cleanup; each call to open replaces, and so
    // destroys, the previous one.
    std::unique_ptr<SaleScreenState> m_state;

    // Builds a fresh state on the fixture's current session and starts it. The returned reference
    // stays valid only until the next open or cleanup.
    SaleScreenState &open()
    {
        m_state = std::make_unique<SaleScreenState>(*m_fixture.session);
        m_state->start();
        return *m_state;
    }

    // When the till fails to come up this only warns, so the test goes on and fails at its own
    // checks. Clearing the requests afterwards means later counts cover only what the test itself
    // caused, not the start-up traffic.
    SaleScreenState &openReady()
    {
        SaleScreenState &state = open();
        if (!SaleFixture::ready(state))
            qWarning("the till did not come up");
        m_fixture.sandbox->clearRequests();
        return state;
    }

    // Each entry is one search that reached the service, so its size counts searches sent.
    QStringList finds() const { return m_fixture.requests(QStringLiteral("/pos/find")); }

    // Variant ids in cart order, so a comparison such as {42, 7} checks both membership and order.
    QList<qint64> cartIds() const
    {
        QList<qint64> ids;
        for (const CartLine &line : m_state->till().lines())
            ids << line.item.variantId;
        return ids;
    }

    // Fetches the sandbox's real setup as the owner and stores it beside an e-mail as the copy the
    // till opens from; the e-mail written here decides whose copy it is. A failed QVERIFY returns
    // only from this helper, not from the calling test.
    void writeCopy(const QString &email)
    {
        json::Json setup = json::Json::parse(m_fixture.sandbox
                                                 ->send("GET", QStringLiteral("/pos/setup"), {},
                                                     m_fixture.sandbox->signIn(SaleFixture::owner))
                                                 .body.toStdString());
        json::Json copy = json::Json::object();
        copy["email"] = json::toStd(email);
        copy["setup"] = setup;
        QFile file(m_fixture.copyPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json::dump(copy));
    }

private Q_SLOTS:
    // The sandbox is started once for the whole run; if it fails, its own error text becomes the
    // failure message.
    void initTestCase()
    {
        setUpApplication();
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    // Runs before every test function and before every data row, so no sandbox fault, delay or
    // stored file carries over between rows.
    void init() { m_fixture.reset(); }

    // The state was built on the session, so it is released first.
    void cleanup()
    {
        m_state.reset();
        m_fixture.session.reset();
    }

    // The 200 ms and 150 ms waits are each shorter than the pause, and every keystroke restarts
    // it. So even 350 ms after the second keystroke nothing has been sent, and the single request
    // that follows carries only the last text. The closing 400 ms wait shows that no second
    // request follows.
    void typingSendsOneSearchAfterThePause()
    {
        SaleScreenState &state = openReady();
        state.onSearch(QStringLiteral("ش"));
        state.onSearch(QStringLiteral("شی"));
        QTest::qWait(200);
        state.onSearch(QStringLiteral("شیر"));
        QTest::qWait(150);
        QVERIFY(finds().isEmpty());
        // QTRY_COMPARE polls until the count matches or the default timeout passes, so the exact
        // pause length does not matter here.
        QTRY_COMPARE(finds().size(), 1);
        QVERIFY2(finds().front().endsWith(QStringLiteral("&q=شیر")), qPrintable(finds().front()));
        QTRY_VERIFY(!state.searching());
        QCOMPARE(state.resultsFor(), QStringLiteral("شیر"));
        QVERIFY(!state.results().empty());
        QTest::qWait(400);
        QCOMPARE(finds().size(), 1);
    }

    // The first search is awaited directly so results are on screen before the field is emptied. A
    // lone space counts as empty: results, their text, the notice and the spinner are all cleared
    // synchronously, without waiting for any answer.
    void emptyingTheFieldClearsAtOnce()
    {
        SaleScreenState &state = openReady();
        waitTask(state.find(QStringLiteral("شیر")));
        QVERIFY(!state.results().empty());
        // A search still out when the field is emptied does not fill it again.
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/find"), 400));
        state.onSearch(QStringLiteral("ماست"));
        QTRY_VERIFY(state.searching());
        state.onSearch(QStringLiteral(" "));
        QVERIFY(state.results().empty());
        QVERIFY(!state.resultsFor());
        QVERIFY(!state.notice());
        QVERIFY(!state.searching());
        // The search typed before the blank still reaches the service, so the count is two: the
        // awaited find plus that one.
        QTRY_COMPARE(finds().size(), 2);
        // 600 ms outlasts the 400 ms delay, so the late answer has arrived and must not have
        // refilled the results or triggered another request.
        QTest::qWait(600);
        QVERIFY(state.results().empty());
        QCOMPARE(finds().size(), 2);
    }

    void anOlderSlowerAnswerNeverOverwritesANewerOne()
    {
        SaleScreenState &state = openReady();
        // Only the first search is slowed, so the later SKU search comes back before the earlier
        // one.
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/find"), 800, 1));
        // spawn starts the task without awaiting it; waiting for the first request to be recorded
        // fixes the order in which the two searches were sent.
        spawn(state.find(QStringLiteral("شیر")));
        QTRY_COMPARE(finds().size(), 1);
        spawn(state.find(SaleFixture::sku42));
        QTRY_VERIFY(!state.searching());
        QCOMPARE(state.resultsFor(), SaleFixture::sku42);
        QCOMPARE(state.results().size(), size_t(1));
        // The longer timeout leaves room for the slowed exchange, which takes 800 ms on its own.
        QTRY_COMPARE_WITH_TIMEOUT(finds().size(), 2, 3000);
        QTest::qWait(1200); // the older answer has come by now
        QCOMPARE(state.resultsFor(), SaleFixture::sku42);
        QCOMPARE(state.results().size(), size_t(1));
        QVERIFY(!state.searching());
    }

    // The service's price is raised to 1,555,000 while the list on this computer still says
    // 1,460,000. Enter adds the line at once at the local price, clears the field and signals the
    // replacement exactly once. When the delayed answer arrives, it updates that line's price
    // rather than adding a second line: the quantity stays 1 and only one search was sent.
    void enterOnAKnownCodeAddsAtOnceAndConfirms()
    {
        SaleScreenState &state = openReady();
        // The service has a newer price than the list on this computer.
        QVERIFY(m_fixture.sandbox
                    ->control("POST", QStringLiteral("/variants/42"), R"({"price_rial": 1555000})")
                    .status
            == 200);
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/find"), 400, 1));
        QSignalSpy replaced(&state, &SaleScreenState::searchReplaced);
        state.onSearch(SaleFixture::code42);
        spawn(state.submitted(SaleFixture::code42));
        QCOMPARE(cartIds(), QList<qint64> {42});
        QCOMPARE(state.till().lines().front().item.priceRial, qint64(1460000));
        QCOMPARE(state.searchText(), QString());
        QCOMPARE(replaced.size(), 1);
        QTRY_COMPARE(state.till().lines().front().item.priceRial, qint64(1555000));
        QCOMPARE(finds().size(), 1);
        QVERIFY(finds().front().endsWith(QStringLiteral("&q=") + SaleFixture::code42));
        QCOMPARE(state.till().lines().front().qty, 1.0);
    }

    // A search still out when a good goes into the cart, by a pick or by Enter on a known code:
    // its answer once put the old results back (over the cart, in the compact layout), and
    // after Enter the spinner stayed on for good.
    void aSearchStillOutEndsWhenAGoodIsAdded_data()
    {
        QTest::addColumn<bool>("enter");
        QTest::newRow("picked") << false;
        QTest::newRow("Enter on a known code") << true;
    }
    // Each row adds good 42 while the slowed search is still out. In both cases the spinner stops
    // and the results empty immediately, and the late answer, arriving within the 1200 ms wait,
    // leaves them empty.
    void aSearchStillOutEndsWhenAGoodIsAdded()
    {
        QFETCH(bool, enter);
        SaleScreenState &state = openReady();
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/find"), 600, 1));
        spawn(state.find(QStringLiteral("شیر")));
        QTRY_COMPARE(finds().size(), 1);
        QVERIFY(state.searching());
        if (enter)
            spawn(state.submitted(SaleFixture::code42));
        else
            state.pick(*state.catalogue().find(42));
        QCOMPARE(cartIds(), QList<qint64> {42});
        QVERIFY(!state.searching());
        QVERIFY(state.results().empty());
        QTest::qWait(1200); // the old answer has come by now
        QVERIFY(state.results().empty());
        QVERIFY(!state.resultsFor());
        QVERIFY(!state.searching());
    }

    void enterOnASearchAddsItsOnlyResult_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("cart");
        QTest::newRow("one result") << SaleFixture::sku42 << QList<qint64> {42};
        QTest::newRow("many results") << QStringLiteral("شیر") << QList<qint64> {};
    }
    // Enter is awaited so the answer has been handled before checking. With exactly one result,
    // that good is added and the results are cleared. With several, nothing is added and the
    // results stay up for a choice. Either way, only one search is sent.
    void enterOnASearchAddsItsOnlyResult()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, cart);
        SaleScreenState &state = openReady();
        waitTask(state.submitted(text));
        QCOMPARE(cartIds(), cart);
        QCOMPARE(finds().size(), 1);
        QCOMPARE(state.results().empty(), !cart.isEmpty());
    }

    // A code entered once the till sells from its setup copy but before the stored price list
    // is open is added exactly once: by the service's answer or by the list's code table,
    // whichever comes first; the other finds it added and adds nothing.
    void aScanBeforeTheListIsOpenIsAddedOnce_data()
    {
        QTest::addColumn<bool>("listFirst");
        QTest::newRow("the service answers first") << false;
        QTest::newRow("the list opens first") << true;
    }
    void aScanBeforeTheListIsOpenIsAddedOnce()
    {
        QFETCH(bool, listFirst);
        // A ready till writes both the price list and the setup copy, which the next open reads
        // back from disk.
        openReady(); // the list and the setup copy are stored
        const QString list
            = m_fixture.folders->appSupport() + QStringLiteral("/") + Catalogue::fileName;
        QTRY_VERIFY(QFile::exists(list) && QFile::exists(m_fixture.copyPath()));
        QTest::qWait(300); // every write done
        // Dropping the state makes the next open start from the stored files instead of from
        // memory.
        m_state.reset();

        // The list is read on the shared pool: held busy, it cannot open before the service.
        QSemaphore release;
        // The list is read on the global pool. Filling every pool thread with tasks blocked on the
        // semaphore keeps that read queued until release, so the service must answer first. In the
        // list-first row nothing is held; the service's answer is delayed by 1500 ms instead.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int held = listFirst ? 0 : pool->maxThreadCount();
        for (int i = 0; i < held; ++i)
            pool->start([&release] { release.acquire(); });
        // Frees the held threads even when a QVERIFY returns early. After the explicit release the
        // tasks have already finished, so the second release only raises the semaphore's count.
        const auto letGo = qScopeGuard([&] { release.release(held); });
        if (listFirst)
            QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/find"), 1500, 1));

        SaleScreenState &state = open();
        // The setup copy alone is enough to sell, while the price list is still empty.
        QVERIFY(state.canSell());
        QVERIFY(state.catalogue().isEmpty());
        state.onSearch(SaleFixture::code42);
        spawn(state.submitted(SaleFixture::code42));
        QTRY_COMPARE(cartIds(), QList<qint64> {42});
        // In the service-first row the good was added while the list was still closed, which
        // proves the service's answer did the adding.
        QCOMPARE(state.catalogue().isEmpty(), !listFirst);
        QCOMPARE(state.searchText(), QString());
        release.release(held);
        pool->waitForDone(5000);
        QTRY_VERIFY(!state.catalogue().isEmpty());
        QTRY_VERIFY(!finds().isEmpty());
        // Both the list's lookup and the service's answer have now happened; a single line with
        // quantity 1 shows the later path found the good already added and added nothing.
        QTest::qWait(1800); // both answers are in
        QCOMPARE(cartIds(), QList<qint64> {42});
        QCOMPARE(state.till().lines().front().qty, 1.0);
    }

    // The copy serves only when its e-mail matches the signed-in profile. With another e-mail, or
    // with no profile to compare against, the till opens offline without a setup, even when the
    // copy was written for the owner.
    void opensFromTheSetupCopy_data()
    {
        QTest::addColumn<QString>("copyFor");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<SalePhase>("phase");
        QTest::newRow("same e-mail") << SaleFixture::owner << true << SalePhase::ready;
        QTest::newRow("another e-mail")
            << QStringLiteral("rial@zelvora.test") << true << SalePhase::offlineWithoutSetup;
        QTest::newRow("no profile")
            << SaleFixture::owner << false << SalePhase::offlineWithoutSetup;
    }
    void opensFromTheSetupCopy()
    {
        QFETCH(QString, copyFor);
        QFETCH(bool, profile);
        QFETCH(SalePhase, phase);
        writeCopy(copyFor);
        // A new session is restored from a stored token while /me gets no reply, so it signs in
        // without a profile. The faults are then cleared and the copy is written again for the new
        // session.
        if (!profile) {
            // Restored on a stored token without a connection: no profile.
            m_fixture.store->values.insert(Session::tokenKey,
                QString::fromUtf8(m_fixture.sandbox->signIn(SaleFixture::owner)));
            m_fixture.session = std::make_unique<Session>(m_fixture.sandbox->baseUrl());
            QVERIFY(m_fixture.sandbox->closeWithoutReply(QStringLiteral("/me"), -1));
            waitTask(m_fixture.session->restore());
            QVERIFY(!m_fixture.session->profile());
            QVERIFY(m_fixture.sandbox->clearFaults());
            QFile::remove(m_fixture.copyPath());
            writeCopy(copyFor);
        }
        // Closing every /pos/ path keeps the state offline from the moment it opens.
        QVERIFY(m_fixture.sandbox->closeWithoutReply(QStringLiteral("/pos/*"), -1));
        // The copy's bytes are kept so the no-profile row can show the copy was not rewritten.
        const QByteArray before = [&] {
            QFile file(m_fixture.copyPath());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();

        SaleScreenState &state = open();
        QTRY_VERIFY(state.offline());
        QCOMPARE(state.phase(), phase);
        QCOMPARE(state.fromCopy(), phase == SalePhase::ready);
        QVERIFY(state.paneLocked());
        // While offline the till keeps knocking for the service and does not sync; the pane stays
        // locked even when the copy makes it ready to sell.
        QVERIFY(state.knocking());
        QVERIFY(!state.syncing());
        if (phase == SalePhase::ready)
            QCOMPARE(state.till().warehouseId(), qint64(1));

        // The connection returns and a knock gets through.
        QVERIFY(m_fixture.sandbox->clearFaults());
        // An awaited knock that gets through ends offline mode, starts syncing, stops serving from
        // the copy and leaves the phase ready.
        waitTask(state.knock());
        QVERIFY(!state.offline());
        QVERIFY(!state.knocking());
        QVERIFY(state.syncing());
        QVERIFY(!state.fromCopy());
        QCOMPARE(state.phase(), SalePhase::ready);
        // Gives the state time to write the refreshed copy before it is read back.
        QTest::qWait(200);
        QFile file(m_fixture.copyPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        if (!profile) {
            QCOMPARE(after, before); // not written without an e-mail
            return;
        }
        const json::Json written = *json::parse(after);
        // The e-mail must be the first key in the written object, ahead of the setup, which must
        // include the warehouses.
        QCOMPARE(written.begin().key(), std::string("email"));
        QCOMPARE(json::text(written, "email"), SaleFixture::owner);
        QVERIFY(json::object(written, "setup").contains("warehouses"));
    }

    // Only the first /pos/setup call is refused, with 403. A refusal is not a lost connection: the
    // phase becomes failed with the service's own message, the stored copy is not used, and the
    // till is not offline. The retry, which is not refused, loads normally.
    void aRefusalDropsTheCopy()
    {
        writeCopy(SaleFixture::owner);
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/pos/setup"), 403, R"({"message": "دسترسی به صندوق ندارید."})", 1));
        SaleScreenState &state = open();
        QTRY_COMPARE(state.phase(), SalePhase::failed);
        QCOMPARE(state.loadError(), QStringLiteral("دسترسی به صندوق ندارید."));
        QVERIFY(!state.till().setup());
        QVERIFY(!state.fromCopy());
        QVERIFY(!state.offline());
        // The retry loads it.
        waitTask(state.load());
        QCOMPARE(state.phase(), SalePhase::ready);
        QVERIFY(!state.loadError());
    }

    // The till goes offline mid-sale. Search results then come from the local list; a pick is
    // ignored while offline, but the cart already filled is kept. After a knock, the cart is
    // requoted once and the pending search is sent to the service again.
    void theCartComesBackWithTheConnection()
    {
        SaleScreenState &state = openReady();
        state.pick(m_fixture.item(state, 42));
        state.pick(m_fixture.item(state, 7));
        QTRY_VERIFY(state.till().quote());
        // A search finds no connection: the till goes offline and answers from this computer.
        // (A connection closed once is tried again by the network stack, so it stays closed.)
        QVERIFY(m_fixture.sandbox->closeWithoutReply(QStringLiteral("/pos/find"), -1));
        state.onSearch(SaleFixture::sku42);
        QTRY_VERIFY(state.offline());
        QTRY_COMPARE(state.resultsFor(), SaleFixture::sku42);
        QCOMPARE(state.results().size(), size_t(1));
        QVERIFY(state.knocking());
        QVERIFY(!state.syncing());
        QVERIFY(state.paneLocked());
        state.pick(m_fixture.item(state, 9)); // nothing is added while offline
        QCOMPARE(cartIds(), (QList<qint64> {42, 7}));

        QVERIFY(m_fixture.sandbox->clearFaults());
        m_fixture.sandbox->clearRequests();
        waitTask(state.knock());
        QVERIFY(!state.offline());
        QCOMPARE(cartIds(), (QList<qint64> {42, 7}));
        QTRY_COMPARE(m_fixture.requests(QStringLiteral("/pos/quote")).size(), 1);
        QTRY_VERIFY(state.till().quote());
        // The search is asked of the service again.
        QTRY_COMPARE(finds().size(), 1);
    }

    // Good 42 is already in the cart when each code is scanned. The known code adds a second unit
    // and reports the new count in the cart. An unknown code is refused with a message naming it.
    // A code shared by two goods is refused, and both goods are listed for a choice.
    void scannedCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("results");
        QTest::newRow("one") << SaleFixture::code42 << true
                             << QStringLiteral("«سوسیس زلورا کوچک» به سبد اضافه شد. در سبد: ۲ بسته")
                             << 0;
        QTest::newRow("none") << QStringLiteral("6269999999999") << false
                              << QStringLiteral("کالایی با بارکد «6269999999999» پیدا نشد.") << 0;
        QTest::newRow("two") << SaleFixture::sharedCode << false
                             << QStringLiteral("چند کالا با این کد هست. از فهرست انتخاب کنید.")
                             << 2;
    }
    void scannedCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(int, results);
        SaleScreenState &state = openReady();
        state.pick(m_fixture.item(state, 42));
        const ScanAnswer answer = waitTask(state.scanned(code));
        QCOMPARE(answer.ok, ok);
        QCOMPARE(answer.text, text);
        QCOMPARE(int(state.results().size()), results);
        // Only a scan that leaves results to choose from puts the code in the field and the
        // message in the notice; otherwise both are cleared.
        QCOMPARE(state.searchText(), results ? code : QString());
        QCOMPARE(state.notice().value_or(QString()), results ? text : QString());
    }

    // In each DiscountAnswer, the first flag removes the discount and the second chooses percent
    // over amount. Every row starts from 7%, so unreadable text shows that 7 was kept. Persian
    // digits and the Persian decimal sign are read: for example, ۲٫۵ gives 2.5. Percentages are
    // clamped to 0 to 100, so 150 becomes 100 and -5 becomes 0. An amount of 12,000 toman becomes
    // 120,000 rial. A blank percentage or a removal leaves no discount.
    void discountAnswers_data()
    {
        QTest::addColumn<DiscountAnswer>("answer");
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<qint64>("rial");
        using P = std::optional<double>;
        QTest::newRow("percent") << DiscountAnswer {false, true, "۲۰"} << P(20) << qint64(0);
        QTest::newRow("fraction") << DiscountAnswer {false, true, "۲٫۵"} << P(2.5) << qint64(0);
        QTest::newRow("above 100") << DiscountAnswer {false, true, "150"} << P(100) << qint64(0);
        QTest::newRow("negative") << DiscountAnswer {false, true, "-5"} << P(0) << qint64(0);
        QTest::newRow("not a number") << DiscountAnswer {false, true, "abc"} << P(7) << qint64(0);
        QTest::newRow("blank") << DiscountAnswer {false, true, "  "} << P() << qint64(0);
        QTest::newRow("remove") << DiscountAnswer {true, true, "30"} << P() << qint64(0);
        QTest::newRow("toman") << DiscountAnswer {false, false, "۱۲٬۰۰۰"} << P() << qint64(120000);
        QTest::newRow("bad amount") << DiscountAnswer {false, false, "1a"} << P(7) << qint64(0);
    }
    void discountAnswers()
    {
        QFETCH(DiscountAnswer, answer);
        QFETCH(std::optional<double>, percent);
        QFETCH(qint64, rial);
        // The state is never started, because applying a discount needs no service.
        SaleScreenState state(*m_fixture.session);
        state.applyDiscount({false, true, QStringLiteral("7")});
        state.applyDiscount(answer);
        QCOMPARE(state.till().discountPercent(), percent);
        QCOMPARE(state.till().discountRial(), rial);
    }

    // F4 opens on the discount the cart has, selected: Enter keeps it, typing replaces it.
    void discountDialogOpensOnTheCurrentDiscount_data()
    {
        QTest::addColumn<DiscountAnswer>("set");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("percentMode");
        QTest::newRow("none") << DiscountAnswer {true, false, {}} << QString() << false;
        QTest::newRow("percent") << DiscountAnswer {false, true, "20"} << "۲۰" << true;
        QTest::newRow("fraction") << DiscountAnswer {false, true, "2.5"} << "۲٫۵" << true;
        QTest::newRow("amount") << DiscountAnswer {false, false, "50000"} << "۵۰٬۰۰۰" << false;
    }
    // F4's dialog opens filled with the cart's discount, fully selected, in the unit it was set
    // in. Pressing Return straight away accepts it unchanged, so the percent and rial values
    // afterwards equal those read before the dialog opened.
    void discountDialogOpensOnTheCurrentDiscount()
    {
        QFETCH(DiscountAnswer, set);
        QFETCH(QString, shown);
        QFETCH(bool, percentMode);
        SaleScreenState state(*m_fixture.session);
        state.applyDiscount(set);
        const std::optional<double> percent = state.till().discountPercent();
        const qint64 rial = state.till().discountRial();
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The dialog is parented to this window, so the window must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto edit = state.editDiscount(&window);
        DiscountDialog *dialog = nullptr;
        // The assignment inside the condition keeps the dialog pointer once it is both found and
        // visible.
        QTRY_VERIFY((dialog = window.findChild<DiscountDialog *>()) && dialog->isVisible());
        auto *input = named<QLineEdit>(dialog, DiscountDialog::inputKey);
        QCOMPARE(input->text(), shown);
        QCOMPARE(input->selectedText(), shown);
        QCOMPARE(
            named<QAbstractButton>(dialog, DiscountDialog::percentKey)->isChecked(), percentMode);
        QTest::keyClick(input, Qt::Key_Return);
        waitTask(std::move(edit));
        QCOMPARE(state.till().discountPercent(), percent);
        QCOMPARE(state.till().discountRial(), rial);
    }

    void quantityAnswers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<double>>("cart");
        QTest::newRow("persian") << QStringLiteral("۲٫۵") << QList<double> {2.5};
        QTest::newRow("zero removes") << QStringLiteral("0") << QList<double> {};
        QTest::newRow("not a number") << QStringLiteral("دو") << QList<double> {1};
        QTest::newRow("infinite") << QStringLiteral("inf") << QList<double> {1};
        QTest::newRow("nan") << QStringLiteral("nan") << QList<double> {1};
        // A barcode scanned into the field, an exponent, a comma that may be a group mark.
        QTest::newRow("barcode") << QStringLiteral("6261000000429") << QList<double> {1};
        QTest::newRow("exponent") << QStringLiteral("1e15") << QList<double> {1};
        QTest::newRow("comma") << QStringLiteral("1,5") << QList<double> {1};
        QTest::newRow("at the bound") << QStringLiteral("۱۰۰۰۰۰۰۰۰۰") << QList<double> {1e9};
    }
    // The line starts at quantity 1. The rows show that Persian digits and the decimal sign are
    // read, that zero removes the line, and that 1e9 is the largest accepted value. Text that is
    // not a plain finite number, such as a word, inf, nan, an exponent or a comma, is ignored. So
    // is anything above the bound, such as a scanned barcode.
    void quantityAnswers()
    {
        QFETCH(QString, text);
        QFETCH(QList<double>, cart);
        SaleScreenState state(*m_fixture.session);
        PosItem item;
        item.variantId = 5;
        state.till().add(item);
        state.applyQty(state.till().lines().front(), text);
        QList<double> quantities;
        for (const CartLine &line : state.till().lines())
            quantities << line.qty;
        QCOMPARE(quantities, cart);
    }

    // The dialog stays open over what no cart holds, and says why.
    void quantityDialogRefusesWhatNoCartHolds()
    {
        PosItem item;
        item.variantId = 5;
        item.name = QStringLiteral("چای");
        QuantityDialog dialog(item, QStringLiteral("۱"));
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *input = dialog.findChild<QLineEdit *>(QuantityDialog::inputKey);
        auto *apply = dialog.findChild<QAbstractButton *>(QuantityDialog::applyKey);
        QVERIFY(input && apply);
        for (const char *typed : {"1e15", "6261000000429", "1,5", "-2"}) {
            input->setText(QString::fromUtf8(typed));
            QTest::mouseClick(apply, Qt::LeftButton);
            QVERIFY2(dialog.isVisible(), typed);
            QVERIFY(dialog.findChild<QLabel *>(QuantityDialog::errorKey)->isVisible());
        }
        input->setText(QStringLiteral("۲٫۵"));
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.text(), QStringLiteral("۲٫۵"));
    }

    // Choosing the mode by mouse or by key leaves the focus and the digits in the field; what
    // does not read as a discount is refused with a word, in a line that moves nothing.
    void discountDialogKeepsWhatWasTyped()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window owns the dialog, and the returned task completes with the dialog's result
        // code once the dialog finishes.
        auto *dialog = new DiscountDialog(format::toman, false, &window);
        auto answer = awaitFinished(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *input = named<QLineEdit>(dialog, DiscountDialog::inputKey);
        auto *percent = named<QAbstractButton>(dialog, DiscountDialog::percentKey);
        auto *amount = named<QAbstractButton>(dialog, DiscountDialog::amountKey);
        auto *apply = named<QAbstractButton>(dialog, DiscountDialog::applyKey);
        auto *error = named<QLabel>(dialog, DiscountDialog::errorKey);
        // The input field has focus from the start, so typing goes straight into it.
        QCOMPARE(QApplication::focusWidget(), input);

        QTest::keyClicks(input, QStringLiteral("1"));
        // Clicking the mode button must not take the focus away, or the next digit would not reach
        // the field.
        QTest::mouseClick(percent, Qt::LeftButton);
        QVERIFY(percent->isChecked());
        QCOMPARE(QApplication::focusWidget(), input);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        QCOMPARE(input->text(), QStringLiteral("15"));
        // The arrows switch the mode; the percent sign chooses the percentage.
        QTest::keyClick(input, Qt::Key_Down);
        QVERIFY(amount->isChecked());
        QTest::keyClick(input, Qt::Key_Up);
        QVERIFY(percent->isChecked());
        QTest::keyClick(input, Qt::Key_Down);
        // The percent sign selects percent mode and is not added to the text, which stays 15.
        QTest::keyClick(input, '%');
        QVERIFY(percent->isChecked());
        QCOMPARE(input->text(), QStringLiteral("15"));

        // The apply button's position is recorded so the check after the error can show the
        // message did not push the button.
        const QPoint applyAt = apply->mapTo(dialog, QPoint());
        input->setText(QStringLiteral("پنج"));
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QCOMPARE(error->text(), QStringLiteral("درصد را با رقم بنویسید."));
        QCOMPARE(apply->mapTo(dialog, QPoint()), applyAt);
        input->setText(QStringLiteral("15"));
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(waitTask(std::move(answer)), int(QDialog::Accepted));
        QVERIFY(dialog->answer());
        QCOMPARE(dialog->answer()->percent, true);
        QCOMPARE(dialog->answer()->text, QStringLiteral("15"));
    }

    // The first warehouse's list arrives about a second late. Switching warehouses clears the cart
    // and the results at once, and the list immediately belongs to warehouse 2. When the late
    // answer for the first warehouse comes in, it does not take the list back, and a request for
    // warehouse 2's list is sent.
    void changingWarehouseEmptiesTheCartAndSwitchesTheList()
    {
        // The first warehouse's price list is still on its way when the warehouse changes.
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/catalogue"), 1000, 1));
        SaleScreenState &state = open();
        QTRY_COMPARE(state.phase(), SalePhase::ready);
        PosItem item;
        item.variantId = 42;
        state.pick(item);
        state.setWarehouse(2);
        QVERIFY(state.till().lines().empty());
        QVERIFY(state.results().empty());
        QCOMPARE(state.catalogue().warehouseId(), qint64(2));
        QTRY_VERIFY_WITH_TIMEOUT(state.catalogue().wholeAt(), 10000);
        QCOMPARE(state.catalogue().warehouseId(), qint64(2));
        QVERIFY(!m_fixture.requests(QStringLiteral("/pos/catalogue?warehouse_id=2")).isEmpty());
    }

    // The sale is sent but gets no reply, so it may or may not have been recorded. The till goes
    // offline, keeps the cart and warns that pressing sell again will not record the sale twice. A
    // second sell while offline sends nothing. After the knock, the journal resends the same sale
    // once, the cart empties and a success notice follows. Then a tendered amount of 1, below the
    // total, makes the next notice a warning again.
    void sellingShowsTheServiceAnswer()
    {
        SaleScreenState &state = openReady();
        state.pick(m_fixture.item(state, 42));
        QTRY_VERIFY(state.till().quote());
        QVERIFY(m_fixture.sandbox->closeWithoutReply(QStringLiteral("/pos/sales"), -1));
        waitTask(state.sell(nullptr));
        QVERIFY(state.offline());
        QCOMPARE(cartIds(), QList<qint64> {42});
        QCOMPARE(state.notice(),
            ApiException::connectionMessage()
                + QStringLiteral("\nاگر اتصال قطع شد، دوباره «ثبت فروش» "
                                 "را بزنید. فروش دو بار ثبت نمی‌شود.\n")
                + saleInDoubtText);
        QCOMPARE(state.noticeTone(), Tone::warning);
        const int sent = m_fixture.requests(QStringLiteral("/pos/sales")).size();
        // Because the till is offline, this call sends no request; the unchanged count confirms
        // it.
        waitTask(state.sell(nullptr)); // closed while offline
        QCOMPARE(m_fixture.requests(QStringLiteral("/pos/sales")).size(), sent);
        QVERIFY(m_fixture.sandbox->clearFaults());

        // Back online the journal sends the same sale again by itself, and the cashier is told.
        waitTask(state.knock());
        QTRY_VERIFY(state.till().lines().empty() && !state.till().inDoubt());
        QVERIFY(state.notice()
            && state.notice()->startsWith(QStringLiteral("فروش در انتظار ثبت شد؛ فاکتور ")));
        QCOMPARE(state.noticeTone(), Tone::success); // good news, not a warning
        QCOMPARE(m_fixture.requests(QStringLiteral("/pos/sales")).size(), sent + 1);

        // The next notice warns again.
        state.setWide(true);
        state.pick(m_fixture.item(state, 42));
        QTRY_VERIFY(state.till().quote() && !state.till().quoting());
        state.setTendered(1);
        waitTask(state.sell(nullptr));
        QVERIFY(state.notice() && state.notice()->startsWith(QStringLiteral("مبلغ دریافتی")));
        QCOMPARE(state.noticeTone(), Tone::warning);
    }
};

// QTEST_MAIN supplies a main that runs every private slot in declaration order. The moc include
// builds the meta-object for the Q_OBJECT class declared in this .cpp file.
QTEST_MAIN(SaleStateTest)
#include "tst_sale_state.moc"

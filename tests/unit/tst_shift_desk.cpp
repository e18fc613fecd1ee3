/*
 * Tests ShiftDesk, the till's view of the drawer shift kept by the service, against a FakeService
 * that serves scripted replies per method and path, in order. init builds the service, an
 * ApiClient on its base URL, and a desk on that client; cleanup tears them down in reverse order,
 * so the client outlives the desk. The tests cover reading DrawerShift from JSON, how refresh
 * treats 404, other failures and unreadable replies, opening and closing with the busy flag and
 * dropped repeats, the read-back after a close that met a conflict, and a disposed desk that stays
 * silent.
 */
#include "api/api_client.h"
#include "desktop/shift_desk.h"
#include "support/fake_service.h"
#include "support/wait_task.h"

#include <QSignalSpy>
#include <QTest>

using json::Json;

namespace {

// Builds an open shift with id 31 and closed_at and counted cash both null. The defaults make
// expected equal opening plus cash sales: 500000 + 1200000 = 1700000.
Json shift(qint64 opening = 500000, qint64 cash = 1200000, qint64 expected = 1700000)
{
    return Json {{"id", 31}, {"opened_at", "2026-12-16T08:00:00Z"}, {"opening_cash_rial", opening},
        {"cash_sales_rial", cash}, {"expected_cash_rial", expected}, {"sales_count", 12},
        {"voided_count", 1}, {"closed_at", nullptr}, {"counted_cash_rial", nullptr}};
}

// The message the fake service sends with a 409 on open; openWith must hand it back unchanged.
const QString conflict = QStringLiteral("یک نوبت دیگر باز است.");

} // namespace

class ShiftDeskTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ShiftDesk> m_desk;

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<FakeService>();
        m_api = std::make_unique<ApiClient>(m_service->baseUrl());
        m_desk = std::make_unique<ShiftDesk>(*m_api);
    }

    void cleanup()
    {
        m_desk.reset();
        m_api.reset();
        m_service.reset();
    }

    void readsShifts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("opening");
        QTest::addColumn<qint64>("voided");
        // -1 stands for "no difference", because readsShifts compares differenceRial.value_or(-1).
        QTest::addColumn<qint64>("difference"); // -1: none
        QTest::newRow("open shift")
            << json::dump(shift()) << qint64(500000) << qint64(1) << qint64(-1);
        // Null amounts read as 0 and fractional numbers are cut toward zero: 2.9 gives 2 and
        // -5000.7 gives -5000.
        QTest::newRow("nulls read as 0, fractions truncated")
            << QByteArray(R"({"id":1,"opening_cash_rial":null,"voided_count":2.9,)"
                          R"("difference_rial":-5000.7})")
            << qint64(0) << qint64(2) << qint64(-5000);
        // A closed shift with a count but no difference_rial leaves differenceRial empty; no
        // difference is worked out from the count.
        QTest::newRow("closed without a difference")
            << QByteArray(R"({"id":1,"closed_at":"2026-12-16","counted_cash_rial":1000})")
            << qint64(0) << qint64(0) << qint64(-1);
    }

    void readsShifts()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, opening);
        QFETCH(qint64, voided);
        QFETCH(qint64, difference);
        const DrawerShift read = DrawerShift::fromJson(*json::parse(body));
        QCOMPARE(read.openingCashRial, opening);
        QCOMPARE(read.voidedCount, voided);
        QCOMPARE(read.differenceRial.value_or(-1), difference);
    }

    // In each row either id is missing or a member has the wrong JSON type. fromJson must throw
    // json::FormatError instead of falling back to a default.
    void refusesUnreadableShifts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no id") << QByteArray(R"({"opening_cash_rial":1})");
        QTest::newRow("text id") << QByteArray(R"({"id":"31"})");
        QTest::newRow("text amount") << QByteArray(R"({"id":1,"expected_cash_rial":"1000"})");
        QTest::newRow("numeric opened_at") << QByteArray(R"({"id":1,"opened_at":5})");
        QTest::newRow("text sales count") << QByteArray(R"({"id":1,"sales_count":"3"})");
    }

    void refusesUnreadableShifts()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(json::FormatError, DrawerShift::fromJson(*json::parse(body)));
    }

    void notFoundMeansLocalMode()
    {
        QSignalSpy changed(m_desk.get(), &ShiftDesk::changed);
        // One scripted reply per refresh: a shift with required true, a 404, a 500, and a fourth
        // reply that the comment further down treats as no connection at all.
        m_service->on("GET", "/pos/shift",
            {CannedReply::of(200, Json {{"data", shift()}, {"required", true}}),
                CannedReply::of(404, Json::object()), CannedReply::of(500, Json::object()),
                CannedReply {200, "", "", 0, false, true, {}}});

        QCoro::waitFor(m_desk->refresh());
        QVERIFY(m_desk->served());
        // required comes from the served reply's required member.
        QVERIFY(m_desk->required());
        QCOMPARE(m_desk->current()->expectedCashRial, 1700000);

        // 404: the service keeps no shifts; what was known stays.
        QCoro::waitFor(m_desk->refresh());
        // After a 404, served() turns false, but required() and the current shift stay as they
        // were last read.
        QVERIFY(!m_desk->served());
        QVERIFY(m_desk->required());
        QVERIFY(m_desk->current());

        // Other failures, also no connection at all, change nothing.
        QCoro::waitFor(m_desk->refresh());
        QCoro::waitFor(m_desk->refresh());
        QVERIFY(!m_desk->served());
        QVERIFY(m_desk->current());
        // Each of the four refreshes emits changed once, including the two that change nothing.
        QCOMPARE(changed.size(), 4);
    }

    void noShiftOpen()
    {
        m_service->on("GET", "/pos/shift",
            {CannedReply::of(200, Json {{"data", shift()}}),
                CannedReply::of(200, Json {{"data", nullptr}})});
        QCoro::waitFor(m_desk->refresh());
        // The first reply has no required member, so required() stays false.
        QVERIFY(!m_desk->required()); // only the JSON value true
        QCoro::waitFor(m_desk->refresh());
        QVERIFY(m_desk->served());
        // A null data means no shift is open: current() becomes empty while served() stays true.
        QVERIFY(!m_desk->current());
    }

    void unreadableRefreshKeepsTheShift()
    {
        m_service->on("GET", "/pos/shift",
            {CannedReply::of(200, Json {{"data", shift()}}),
                CannedReply::of(200, Json {{"data", {{"id", "x"}}}, {"required", true}})});
        QCoro::waitFor(m_desk->refresh());
        // The spy is attached after the first refresh, so it counts only what the failing refresh
        // emits.
        QSignalSpy changed(m_desk.get(), &ShiftDesk::changed);
        // A data member with a text id makes refresh throw json::FormatError out of its task; the
        // desk keeps its earlier shift and required flag.
        QVERIFY_THROWS_EXCEPTION(json::FormatError, waitTask(m_desk->refresh()));
        QVERIFY(m_desk->required());
        QCOMPARE(m_desk->current()->openingCashRial, 500000);
        QCOMPARE(changed.size(), 0);
    }

    void opens()
    {
        m_service->on("POST", "/pos/shift/open",
            {CannedReply::of(201, Json {{"data", shift(250000, 0, 250000)}})});
        QList<bool> busy;
        // Records busy() on each changed signal. The expected {true, false} means exactly one
        // signal when the request starts and one when it ends.
        connect(m_desk.get(), &ShiftDesk::changed, this, [&] { busy.append(m_desk->busy()); });
        const std::optional<QString> message = QCoro::waitFor(m_desk->openWith(250000));
        QVERIFY(!message);
        QCOMPARE(m_desk->current()->openingCashRial, 250000);
        QCOMPARE(busy, (QList<bool> {true, false}));
        const auto posted = m_service->requestsTo("/pos/shift/open");
        QCOMPARE(posted.size(), 1);
        // The request body carries only the opening cash, as compact JSON.
        QCOMPARE(posted[0].body, QByteArray(R"({"opening_cash_rial":250000})"));
    }

    void conflictOnOpenReloadsFirst()
    {
        m_service->on("POST", "/pos/shift/open",
            {CannedReply::of(409, Json {{"message", json::toStd(conflict)}})});
        m_service->on("GET", "/pos/shift", {CannedReply::of(200, Json {{"data", shift()}})});
        const std::optional<QString> message = QCoro::waitFor(m_desk->openWith(0));
        // openWith returns the service's message on a refusal and an empty optional on success.
        QCOMPARE(message, std::optional<QString>(conflict));
        // By the time the message is back, the shift the service has is shown.
        QVERIFY(m_desk->served());
        QCOMPARE(m_desk->current()->expectedCashRial, 1700000);
        QVERIFY(!m_desk->busy());
        const auto &requests = m_service->requests();
        // A 409 on open triggers one GET of the shift before openWith returns. That is why
        // served() and the shift's figures are already set when the message comes back.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path(), QStringLiteral("/pos/shift/open"));
        QCOMPARE(requests[1].path(), QStringLiteral("/pos/shift"));
    }

    void otherRefusalsDoNotReload()
    {
        const QString refused = QStringLiteral("مبلغ درست نیست.");
        m_service->on("POST", "/pos/shift/close",
            {CannedReply::of(422, Json {{"message", json::toStd(refused)}})});
        // A 422 on close returns its message with no closed shift and sends no further request,
        // unlike the reload that follows a 409 on open.
        const ShiftDesk::Closing closing = QCoro::waitFor(m_desk->closeWith(1000));
        QVERIFY(!closing.closed);
        QCOMPARE(closing.message, std::optional<QString>(refused));
        QCOMPARE(m_service->requests().size(), 1);
        QVERIFY(!m_desk->busy());
    }

    void secondOpenWhileBusyIsDropped()
    {
        m_service->on(
            "POST", "/pos/shift/open", {CannedReply::of(201, Json {{"data", shift()}}, 200)});
        auto first = m_desk->openWith(1000);
        QVERIFY(m_desk->busy());
        // While busy, a second open and a close both return at once with no message and send
        // nothing, so only the first request reaches the service.
        QCOMPARE(QCoro::waitFor(m_desk->openWith(2000)), std::nullopt);
        QCOMPARE(QCoro::waitFor(m_desk->closeWith(3000)).message, std::nullopt);
        // The first open then succeeds, so its result is also an empty optional.
        QCOMPARE(QCoro::waitFor(std::move(first)), std::nullopt);
        QCOMPARE(m_service->requests().size(), 1);
        QCOMPARE(m_service->requests()[0].json(), (Json {{"opening_cash_rial", 1000}}));
        QVERIFY(!m_desk->busy());
    }

    void closes()
    {
        QCoro::waitFor(m_desk->refresh()); // 404 from the empty script: local mode
        m_service->on("GET", "/pos/shift", {CannedReply::of(200, Json {{"data", shift()}})});
        QCoro::waitFor(m_desk->refresh());
        Json closed = shift();
        // Only difference_rial is added; otherwise the reply to the close is the open shift
        // unchanged.
        closed["difference_rial"] = -20000;
        m_service->on("POST", "/pos/shift/close", {CannedReply::of(200, Json {{"data", closed}})});
        const ShiftDesk::Closing closing = QCoro::waitFor(m_desk->closeWith(1680000));
        QVERIFY(!closing.message);
        QCOMPARE(closing.closed->differenceRial, std::optional<qint64>(-20000));
        // A successful close clears current() and returns the closed shift in closing.closed.
        QVERIFY(!m_desk->current());
        QCOMPARE(m_service->requestsTo("/pos/shift/close")[0].body,
            QByteArray(R"({"counted_cash_rial":1680000})"));
    }

    // The close got no definite answer and the service now has no shift open: the shift it
    // closed last tells whose close it was. Ours holds our count; another till's is said as
    // that till's, with its figures; without that record the till claims no close as its own.
    void closeReadBack_data()
    {
        QTest::addColumn<Json>("lastClosed");
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<std::optional<qint64>>("counted");
        QTest::addColumn<std::optional<qint64>>("difference");
        Json ours = shift();
        ours["closed_at"] = "2026-12-16T17:00:00Z";
        ours["counted_cash_rial"] = 1670000;
        ours["difference_rial"] = -30000;
        Json theirs = ours;
        theirs["counted_cash_rial"] = 1700000;
        theirs["difference_rial"] = 0;
        Json older = theirs;
        older["id"] = 30;
        // ours has the same id as the open shift (31) and holds the count sent by closeWith below,
        // 1670000. theirs differs only in count and difference. older also differs in id, 30
        // instead of 31.
        QTest::newRow("our own close, its answer lost")
            << ours << false << std::optional<qint64>(1670000) << std::optional<qint64>(-30000);
        QTest::newRow("another till's close a moment before")
            << theirs << true << std::optional<qint64>(1700000) << std::optional<qint64>(0);
        QTest::newRow("no record of the close")
            << Json(nullptr) << true << std::optional<qint64>() << std::optional<qint64>();
        QTest::newRow("the last close is of another shift")
            << older << true << std::optional<qint64>() << std::optional<qint64>();
    }

    void closeReadBack()
    {
        QFETCH(Json, lastClosed);
        QFETCH(bool, elsewhere);
        QFETCH(std::optional<qint64>, counted);
        QFETCH(std::optional<qint64>, difference);
        // The first GET loads shift 31. The second, which is made after the 409 on close, reports
        // no open shift plus the last closed one.
        m_service->on("GET", "/pos/shift",
            {CannedReply::of(200, Json {{"data", shift()}}),
                CannedReply::of(200, Json {{"data", nullptr}, {"last_closed", lastClosed}})});
        QCoro::waitFor(m_desk->refresh());
        m_service->on("POST", "/pos/shift/close",
            {CannedReply::of(409, Json {{"message", "نوبت بازی برای بستن نیست."}})});
        const ShiftDesk::Closing closing = QCoro::waitFor(m_desk->closeWith(1670000));
        // The 409 on close is not passed back as a message; the read-back decides the outcome
        // instead. closed is filled when last_closed is the same shift (id 31), and elsewhere is
        // false only when that shift's counted cash matches the count sent.
        QVERIFY(!closing.message);
        QCOMPARE(closing.elsewhere, elsewhere);
        QCOMPARE(closing.closed.has_value(), counted.has_value());
        if (closing.closed) {
            QCOMPARE(closing.closed->countedCashRial, counted);
            QCOMPARE(closing.closed->differenceRial, difference);
        }
        // In every row the shift is gone from current(), whoever closed it.
        QVERIFY(!m_desk->current());
    }

    void unreadableReplyClearsBusy()
    {
        m_service->on("POST", "/pos/shift/open",
            {CannedReply::of(201, Json {{"data", {{"id", 1}, {"cash_sales_rial", "x"}}}})});
        // An unreadable reply to open throws json::FormatError, yet busy() is cleared and no shift
        // is taken from the reply.
        QVERIFY_THROWS_EXCEPTION(json::FormatError, waitTask(m_desk->openWith(0)));
        QVERIFY(!m_desk->busy());
        QVERIFY(!m_desk->current());
    }

    void disposedDeskTellsNothing()
    {
        m_service->on("GET", "/pos/shift", {CannedReply::of(200, Json {{"data", shift()}}, 100)});
        QSignalSpy changed(m_desk.get(), &ShiftDesk::changed);
        // The refresh is started before dispose so that its reply lands afterwards.
        auto running = m_desk->refresh();
        m_desk->dispose();
        QCoro::waitFor(std::move(running));
        QVERIFY(m_desk->current()); // the reply still lands
        QCoro::waitFor(m_desk->openWith(0));
        // After dispose the desk's state still updates, but neither the late reply nor a later
        // openWith emits changed.
        QCOMPARE(changed.size(), 0);
    }
};

QTEST_GUILESS_MAIN(ShiftDeskTest)
#include "tst_shift_desk.moc"

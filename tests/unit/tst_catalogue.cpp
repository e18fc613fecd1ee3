/*
 * Unit tests for Catalogue, the till's local list of goods for one warehouse: it walks the
 * service's /pos/catalogue pages, either a whole reload from after=0 or a delta carrying since set
 * to the stored as_of marker, applies them to an in-memory store, and writes the list as JSON
 * under the app-support folder. Each case gets fresh TestFolders and a TestClock registered with
 * platform::provide, a FakeService whose handler answers catalogue requests from m_pages, and a
 * Session bound to it. Cases move the clock to choose between delta and whole reloads, switch
 * warehouses mid-walk to check that stale pages are never applied, and write damaged or unusual
 * files to check how open() reads them.
 */
#include "api/catalogue.h"
#include "api/session.h"
#include "platform/registry.h"
#include "support/catalogue_fixture.h"
#include "support/fake_service.h"
#include "support/test_folders.h"
#include "support/wait_task.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QUrlQuery>

using json::Json;

namespace {

// The clock's starting moment; expected file texts spell it in ISO form with milliseconds.
const QDateTime start(QDate(2026, 12, 16), QTime(9, 5));
const QString path = QStringLiteral("/pos/catalogue");

QUrlQuery queryOf(const RecordedRequest &request)
{
    return QUrlQuery(request.query());
}

// Returns the since parameter as the service would read it back, for comparing against the marker
// that was sent.
QString since(const RecordedRequest &request)
{
    // A query component: "+" stands for a space.
    QString raw = queryOf(request).queryItemValue(QStringLiteral("since"), QUrl::FullyEncoded);
    // The fully encoded value is decoded by hand so a plus the client sent as %2B stays a plus,
    // while a bare plus becomes a space.
    return QUrl::fromPercentEncoding(raw.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
}

} // namespace

class CatalogueTest : public QObject
{
    Q_OBJECT

private:
    // Shared pointers so that platform::provide can hold them for any code that asks for Folders
    // or Clock.
    std::shared_ptr<TestFolders> m_folders;
    std::shared_ptr<TestClock> m_clock;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<Session> m_session;
    // Replies by the "after" cursor, optionally told apart by whether "since" was sent.
    QMap<QString, CannedReply> m_pages;

    FakeService &service() { return *m_service; }
    Session &session() { return *m_session; }
    // Catalogue::fileName inside the app-support folder, which lives in a fresh temporary
    // directory for each case.
    QString filePath() const { return QDir(m_folders->appSupport()).filePath(Catalogue::fileName); }

    QByteArray fileBytes() const
    {
        QFile file(filePath());
        // A missing or unreadable file reads as empty bytes, which compare unequal to any written
        // file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Writes raw bytes in place of the catalogue file, so cases can feed open() damaged or
    // hand-made documents.
    void putFile(const QByteArray &bytes) const
    {
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    void page(const QString &key, const Json &body, int delayMs = 0)
    {
        // A 200 reply for the page with this key; delayMs holds the reply back so a case can act
        // while a walk is in flight.
        m_pages[key] = CannedReply::of(200, body, delayMs);
    }

    // Only requests to the catalogue path count as pages of a walk.
    QList<RecordedRequest> walks() const { return m_service->requestsTo(path); }

    // A list of warehouse 3 reloaded whole, with `asOf` as the service's marker.
    void loadWhole(Catalogue &catalogue, const Json &asOf)
    {
        // A single last page, with no next cursor, holding variants 1 and 2, so afterwards the
        // store has two items, wholeAt equals the clock and asOf is the given marker.
        page(QStringLiteral("0"),
            cataloguePage({goods(1, QStringLiteral("چای")), goods(2, QStringLiteral("قند"))},
                std::nullopt, asOf));
        catalogue.useWarehouse(3);
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::whole);
        // Pages and recorded requests are cleared so each case sees only the requests of its own
        // syncs.
        m_pages.clear();
        m_service->clearRequests();
    }

private Q_SLOTS:
    void init()
    {
        m_folders = std::make_shared<TestFolders>();
        m_clock = std::make_shared<TestClock>(start);
        // Registered before any Catalogue or Session is built, so they find this case's folders
        // and clock.
        platform::provide<Folders>(m_folders);
        platform::provide<Clock>(m_clock);
        m_service = std::make_unique<FakeService>();
        m_session = std::make_unique<Session>(m_service->baseUrl());
        m_pages.clear();
        // Catalogue requests are answered from m_pages: the after value plus "+since" when the
        // query has since, then the bare after value; e.g. a delta at after=4 tries "4+since",
        // then "4". A page not found gets a 500 reply, and other paths are left to the service.
        m_service->setHandler([this](const RecordedRequest &request) -> std::optional<CannedReply> {
            if (request.path() != path)
                return std::nullopt;
            const QUrlQuery query(request.query());
            const QString after = query.queryItemValue(QStringLiteral("after"));
            const QString keyed = after
                + (query.hasQueryItem(QStringLiteral("since")) ? QStringLiteral("+since")
                                                               : QString());
            if (m_pages.contains(keyed))
                return m_pages.value(keyed);
            if (m_pages.contains(after))
                return m_pages.value(after);
            return CannedReply::of(500, Json {{"message", "صفحه نیست"}});
        });
    }

    void cleanup()
    {
        // The session goes first, while the service it talks to still exists.
        m_session.reset();
        m_service.reset();
    }

    void itemReadingMergesBarcodes()
    {
        // variant_id 7.9 is read as 7. barcode comes first, then each barcodes entry not yet
        // present, with numbers turned to text and null skipped: "333" is added, both 111 entries
        // repeat "111", and 222 becomes "222".
        const Json object = {{"variant_id", 7.9}, {"name", "چای"}, {"barcode", "111"},
            {"barcodes", Json::array({"333", 111, "111", nullptr, 222})}};
        const PosItem item = PosItem::fromJson(object);
        QCOMPARE(item.variantId, 7);
        QCOMPARE(item.barcodes, QStringList({"111", "333", "222"}));
        // toJson writes every member in a fixed order, with null for missing texts, 0 for
        // price_rial and 0.0 for stock.
        QCOMPARE(json::dump(item.toJson()),
            QByteArray(
                R"({"variant_id":7,"name":"چای","sku":null,"barcode":"111","barcodes":["111","333","222"],"unit":null,"price_rial":0,"stock":0.0})"));
        QCOMPARE(PosItem::fromJson(item.toJson()), item);
        // A missing variant_id, or a member of the wrong type such as price_rial given as text,
        // throws FormatError instead of being skipped.
        QVERIFY_THROWS_EXCEPTION(json::FormatError, PosItem::fromJson(Json {{"name", "x"}}));
        QVERIFY_THROWS_EXCEPTION(
            json::FormatError, PosItem::fromJson(Json {{"variant_id", 1}, {"price_rial", "5"}}));
    }

    // The file is written item by item; its text is that of the whole document written at once.
    void fileTextIsTheWholeDocument_data()
    {
        QTest::addColumn<bool>("markers");
        QTest::addColumn<int>("count");
        QTest::newRow("empty, no markers") << false << 0;
        QTest::newRow("one item") << true << 1;
        QTest::newRow("odd texts") << true << 3;
    }

    void fileTextIsTheWholeDocument()
    {
        QFETCH(bool, markers);
        QFETCH(int, count);
        QList<PosItem> items;
        // Names chosen to need escaping in JSON: a zero-width non-joiner, quotes, a backslash, a
        // control character, and a character outside the Basic Multilingual Plane.
        const QStringList names = {QStringLiteral("چای\u200cسبز"),
            QStringLiteral("\"quoted\" \\ back\u0001"), QStringLiteral("😀 ۱۲۳")};
        for (int i = 0; i < count; ++i)
            items.append(goods(i + 1, names.at(i), {QStringLiteral("62%1").arg(i)}, names.at(i)));
        const std::optional<qint64> warehouse = markers ? std::optional<qint64>(3) : std::nullopt;
        const std::optional<QDateTime> at = markers ? std::optional(start) : std::nullopt;
        const std::optional<QString> asOf
            = markers ? std::optional(QStringLiteral("m \"1\"")) : std::nullopt;

        Json whole = Json::object();
        whole["warehouse_id"] = warehouse ? Json(*warehouse) : Json(nullptr);
        // Both time members get the same moment because both time arguments of encode are given
        // `at` below.
        whole["saved_at"] = at ? Json("2026-12-16T09:05:00.000") : Json(nullptr);
        whole["whole_at"] = whole["saved_at"];
        whole["as_of"] = asOf ? Json(json::toStd(*asOf)) : Json(nullptr);
        whole["items"] = Json::array();
        for (const PosItem &item : items)
            whole["items"].push_back(item.toJson());
        // encode writes item by item, yet its bytes must equal json::dump of the same document
        // built at once, with or without markers and items.
        QCOMPARE(Catalogue::encode(warehouse, at, at, asOf, items), json::dump(whole));
    }

    void firstSyncWalksAllPagesAndWritesTheFile()
    {
        // Page one ends with next cursor 10 and marker m-1; page two has no next, so the walk
        // stops after two requests, and its marker is not taken, since asOf stays m-1.
        page(QStringLiteral("0"),
            cataloguePage(
                {goods(1, QStringLiteral("چای"), {"6260000000017"}, QStringLiteral("T-1")),
                    goods(2, QStringLiteral("قند"))},
                10, "m-1"));
        page(QStringLiteral("10"),
            cataloguePage({goods(3, QStringLiteral("نان")), goods(1, QStringLiteral("چای سبز"))},
                std::nullopt, "ignored"));
        Catalogue catalogue;
        catalogue.useWarehouse(3);
        QSignalSpy changed(&catalogue, &Catalogue::changed);
        QList<qsizetype> fetched; // -1: no walk
        connect(&catalogue, &Catalogue::fetching, this,
            [&] { fetched.append(catalogue.fetched().value_or(-1)); });
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::whole);
        // fetched counts distinct variants read so far: 0 as the walk starts, 2 after page one, 3
        // after page two because variant 1 repeats, and -1 once the walk has ended.
        QCOMPARE(fetched, (QList<qsizetype> {0, 2, 3, -1}));

        QCOMPARE(walks().size(), 2);
        QCOMPARE(walks()[0].query(), QStringLiteral("warehouse_id=3&after=0"));
        QCOMPARE(walks()[1].query(), QStringLiteral("warehouse_id=3&after=10"));
        QCOMPARE(catalogue.length(), 3);
        QCOMPARE(allItems(catalogue)[0].name, QStringLiteral("چای سبز")); // replaced in place
        QCOMPARE(catalogue.asOf(), std::optional<QString>(QStringLiteral("m-1")));
        QCOMPARE(catalogue.wholeAt(), std::optional<QDateTime>(start));
        QCOMPARE(catalogue.savedAt(), catalogue.wholeAt());
        QVERIFY(changed.size() >= 1);

        // Items in first-seen order, with the later copy of variant 1 in place of the first;
        // nothing of the first copy survives. goods() fills unit, price 1000 and stock 5.0 by
        // default.
        const QByteArray expected
            = R"({"warehouse_id":3,"saved_at":"2026-12-16T09:05:00.000","whole_at":"2026-12-16T09:05:00.000","as_of":"m-1","items":[)"
              R"({"variant_id":1,"name":"چای سبز","sku":null,"barcode":null,"barcodes":[],"unit":"عدد","price_rial":1000,"stock":5.0},)"
              R"({"variant_id":2,"name":"قند","sku":null,"barcode":null,"barcodes":[],"unit":"عدد","price_rial":1000,"stock":5.0},)"
              R"({"variant_id":3,"name":"نان","sku":null,"barcode":null,"barcodes":[],"unit":"عدد","price_rial":1000,"stock":5.0}]})";
        QCOMPARE(fileBytes(), expected);
        // No leftover .tmp file may sit next to the catalogue file once the write has finished.
        QVERIFY(!QFile::exists(filePath() + QStringLiteral(".tmp")));

        // A second Catalogue opened from the file must see the same items, warehouse and markers
        // the walk left.
        Catalogue reopened;
        waitTask(reopened.open());
        QCOMPARE(allItems(reopened), allItems(catalogue));
        QCOMPARE(reopened.warehouseId(), std::optional<qint64>(3));
        QCOMPARE(reopened.wholeAt(), catalogue.wholeAt());
        QCOMPARE(reopened.asOf(), catalogue.asOf());
    }

    // The next page is asked for while a page is read, by a cursor found at a glance; the page
    // read in full has the last word.
    void pageReadInFullDecidesTheNextPage()
    {
        // The body gives next twice, plainly as 4 and then with an escaped letter as 9; the JSON
        // reader keeps 9, while a glance at the raw text sees 4. Page 4 is answered too, so a walk
        // that applied it would end with variant 4 instead of 9.
        m_pages[QStringLiteral("0")].body = "{\"as_of\":\"m-1\",\"data\":[{\"variant_id\":1},"
                                            "{\"variant_id\":2}],\"next\":4,\"n\\u0065xt\":9}";
        page(
            QStringLiteral("4"), cataloguePage({goods(4, QStringLiteral("نه این"))}, std::nullopt));
        page(QStringLiteral("9"), cataloguePage({goods(9, QStringLiteral("این"))}, std::nullopt));
        Catalogue catalogue;
        catalogue.useWarehouse(3);
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::whole);
        QCOMPARE(catalogue.length(), 3);
        QCOMPARE(allItems(catalogue).back().variantId, 9);
    }

    void notOfferedWhenTheServiceSays404()
    {
        m_pages[QStringLiteral("0")] = CannedReply::of(404, Json {{"message", "نیست"}});
        Catalogue catalogue;
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::notOffered); // no warehouse
        // With no warehouse set, sync makes no request at all.
        QCOMPARE(walks().size(), 0);
        catalogue.useWarehouse(3);
        // A 404 from the service is reported as notOffered rather than thrown, and nothing is
        // stored, stamped or written.
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::notOffered);
        QVERIFY(catalogue.isEmpty());
        QVERIFY(!catalogue.wholeAt());
        QVERIFY(!QFile::exists(filePath()));
    }

    void withoutMarkerReloadsEveryHalfHour()
    {
        Catalogue catalogue;
        loadWhole(catalogue, nullptr);
        // 29 minutes after a whole reload with no marker, sync answers changes without sending any
        // request.
        m_clock->advance(29 * 60);
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::changes);
        QCOMPARE(walks().size(), 0);

        page(QStringLiteral("0"), cataloguePage({goods(9, QStringLiteral("شیر"))}, std::nullopt));
        // 31 minutes in all passes the half hour, so a whole reload runs, without since, and
        // restamps wholeAt.
        m_clock->advance(2 * 60);
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::whole);
        QCOMPARE(walks().size(), 1);
        QVERIFY(!queryOf(walks()[0]).hasQueryItem(QStringLiteral("since")));
        QCOMPARE(catalogue.length(), 1);
        QCOMPARE(catalogue.wholeAt(), std::optional<QDateTime>(start.addSecs(31 * 60)));
    }

    void deltasCarryTheEncodedMarkerUntilTwelveHours()
    {
        // A marker holding a plus, a space, #, &, = and a non-ASCII letter, each of which must be
        // encoded in a query.
        const QString marker = QStringLiteral("2026-12-16T09:05:00+03:30 #1&x=ی");
        Catalogue catalogue;
        loadWhole(catalogue, json::toStd(marker));
        const QByteArray before = fileBytes();

        // A delta with no items and a new marker.
        page(QStringLiteral("0+since"), cataloguePage({}, std::nullopt, "m-2"));
        // Eleven hours after the whole reload is still under twelve, so a delta is sent.
        m_clock->advance(11 * 3600);
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::changes);
        QCOMPARE(walks().size(), 1);
        const QString raw = walks()[0].query();
        QVERIFY2(raw.contains(QStringLiteral("since=2026-12-16T09")), qPrintable(raw));
        // The plus is sent as %2B and the space as a bare plus, then #, &, = and the letter's
        // UTF-8 bytes percent-encoded.
        QVERIFY2(raw.contains(QStringLiteral("%2B03"))
                && raw.contains(QStringLiteral("+%231%26x%3D%DB%8C")),
            qPrintable(raw));
        QCOMPARE(since(walks()[0]), marker);
        // Nothing arrived: the markers move in memory, the file stays as it was.
        QCOMPARE(catalogue.asOf(), std::optional<QString>(QStringLiteral("m-2")));
        // savedAt moves to the sync's time while wholeAt keeps the time of the last whole reload.
        QCOMPARE(catalogue.savedAt(), std::optional<QDateTime>(start.addSecs(11 * 3600)));
        QCOMPARE(catalogue.wholeAt(), std::optional<QDateTime>(start));
        QCOMPARE(fileBytes(), before);

        page(QStringLiteral("0"),
            cataloguePage({goods(5, QStringLiteral("آب"))}, std::nullopt, "m-3"));
        // One more hour makes twelve since wholeAt, so the delta gives way to a whole reload that
        // replaces the list with the single item.
        m_clock->advance(3600);
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::whole);
        QVERIFY(!queryOf(walks().last()).hasQueryItem(QStringLiteral("since")));
        QCOMPARE(catalogue.length(), 1);
    }

    void reloadStampedInTheFutureIsStale_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::newRow("without marker") << false;
        QTest::newRow("with marker") << true;
    }

    void reloadStampedInTheFutureIsStale()
    {
        QFETCH(bool, marker);
        Catalogue catalogue;
        loadWhole(catalogue, marker ? Json("m-1") : Json(nullptr));
        page(QStringLiteral("0"),
            cataloguePage({goods(9, QStringLiteral("شیر"))}, std::nullopt, "m-2"));
        m_clock->advance(-3600); // the clock is put back an hour
        // A wholeAt later than the clock counts as stale, with or without a marker, so a whole
        // reload runs and is stamped with the clock as it now reads.
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::whole);
        QCOMPARE(walks().size(), 1);
        QVERIFY(!queryOf(walks()[0]).hasQueryItem(QStringLiteral("since")));
        QCOMPARE(catalogue.wholeAt(), std::optional<QDateTime>(start.addSecs(-3600)));

        // Stamped by the clock as it now runs, the next reload is recent again.
        m_clock->advance(60);
        page(QStringLiteral("0+since"), cataloguePage({}, std::nullopt, "m-3"));
        // A minute after the new stamp, a delta is allowed again.
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::changes);
    }

    void deltaAppliesRemovalsBeforeUpserts()
    {
        Catalogue catalogue;
        loadWhole(catalogue, "m-1");
        QCOMPARE(catalogue.search(QStringLiteral("چای")).size(), size_t(1));
        // Page one upserts variant 2 under a new name and points to cursor 4; page two removes 1
        // and 2 and adds 7. The delta's removals are applied before its upserts, so variant 2 ends
        // with its new name rather than removed.
        page(QStringLiteral("0+since"),
            cataloguePage({goods(2, QStringLiteral("قند درشت"))}, 4, "m-2"));
        page(QStringLiteral("4+since"),
            Json {{"data",
                Json::array(
                    {{{"variant_id", 1}, {"gone", true}}, {{"variant_id", 2}, {"gone", true}},
                        goods(7, QStringLiteral("نبات")).toJson()})}});
        m_clock->advance(60);
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::changes);
        QCOMPARE(catalogue.length(), 2);
        QCOMPARE(allItems(catalogue)[0].name, QStringLiteral("قند درشت")); // removed, then upserted
        QCOMPARE(allItems(catalogue)[1].variantId, 7);
        // The search index follows the delta: the removed name is no longer found and the new one
        // is.
        QVERIFY(catalogue.search(QStringLiteral("چای")).empty());
        QCOMPARE(catalogue.search(QStringLiteral("درشت")).size(), size_t(1));
        QCOMPARE(catalogue.asOf(), std::optional<QString>(QStringLiteral("m-2")));

        // The file written after the delta reopens to the same items.
        Catalogue reopened;
        waitTask(reopened.open());
        QCOMPARE(allItems(reopened), allItems(catalogue));
    }

    void deltaWithoutMarkerSwitchesToWholeReload()
    {
        Catalogue catalogue;
        loadWhole(catalogue, "m-1");
        // A delta page without a marker makes the catalogue drop the delta after its first page
        // and walk a whole reload from after=0; two requests in all, and asOf stays empty because
        // that reload has no marker either.
        page(QStringLiteral("0+since"), cataloguePage({goods(8, QStringLiteral("x"))}, 3, nullptr));
        page(QStringLiteral("0"),
            cataloguePage({goods(9, QStringLiteral("شیر"))}, std::nullopt, nullptr));
        m_clock->advance(60);
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::whole);
        QCOMPARE(walks().size(), 2);
        QCOMPARE(catalogue.length(), 1);
        QCOMPARE(allItems(catalogue)[0].variantId, 9);
        QVERIFY(!catalogue.asOf());
        QCOMPARE(catalogue.wholeAt(), std::optional<QDateTime>(start.addSecs(60)));
    }

    void walkFailuresApplyNothing_data()
    {
        QTest::addColumn<bool>("delta");
        QTest::addColumn<QString>("failure");
        QTest::newRow("whole: cursor stays") << false << "catalogue did not advance";
        QTest::newRow("delta: cursor stays") << true << "catalogue did not advance";
        QTest::newRow("whole: unreadable item") << false << "";
        QTest::newRow("delta: refused") << true << "نشد";
        // Read as an empty last page, it would end the walk with half the goods stored as whole.
        QTest::newRow("whole: page cut short") << false << "cut";
        QTest::newRow("delta: empty page") << true << "empty";
    }

    void walkFailuresApplyNothing()
    {
        QFETCH(bool, delta);
        QFETCH(QString, failure);
        Catalogue catalogue;
        loadWhole(catalogue, delta ? Json("m-1") : Json(nullptr));
        const QByteArray before = fileBytes();
        const QString key = delta ? QStringLiteral("+since") : QString();
        // Page one is usable and points to cursor 7; what page 7 holds picks the failure.
        page(QStringLiteral("0") + key, cataloguePage({goods(5, QStringLiteral("آب"))}, 7, "m-2"));
        // Page 7 either points to 7 again, holds an item without variant_id, is cut mid-item, is
        // empty, or is a 422 refusal.
        if (failure == QLatin1String("catalogue did not advance"))
            page(QStringLiteral("7") + key, cataloguePage({goods(6, QStringLiteral("نمک"))}, 7));
        else if (failure.isEmpty())
            page(QStringLiteral("7") + key,
                Json {{"data", Json::array({{{"name", "بی‌شناسه"}}})}});
        else if (failure == QLatin1String("cut") || failure == QLatin1String("empty"))
            m_pages[QStringLiteral("7") + key].body
                = failure == QLatin1String("cut") ? "{\"data\":[{\"variant_id\":6,\"na" : "";
        else
            m_pages[QStringLiteral("7") + key]
                = CannedReply::of(422, Json {{"message", json::toStd(failure)}});
        // An hour takes the whole rows past the half-hour limit for a list without marker; a
        // minute keeps the delta rows within twelve hours.
        m_clock->advance(delta ? 60 : 3600);

        try {
            waitTask(catalogue.sync(session()));
            QFAIL("the sync should have failed");
        } catch (const ApiException &error) {
            // A cut or empty body is reported with the general message; the unreadable-item row
            // checks no message.
            const bool spoiled
                = failure == QLatin1String("cut") || failure == QLatin1String("empty");
            if (spoiled)
                QCOMPARE(error.message, ApiException::generalMessage());
            else if (!failure.isEmpty())
                QCOMPARE(error.message, failure);
            // Only the cursor row requires status 0.
            QCOMPARE(error.status,
                failure == QLatin1String("catalogue did not advance") ? 0 : error.status);
        }
        // Nothing of page one is applied: items, markers and file all stay as loadWhole left them,
        // and no walk is reported in progress.
        QCOMPARE(catalogue.length(), 2);
        QCOMPARE(catalogue.wholeAt(), std::optional<QDateTime>(start));
        QCOMPARE(
            catalogue.asOf(), delta ? std::optional<QString>(QStringLiteral("m-1")) : std::nullopt);
        QCOMPARE(fileBytes(), before);
        QVERIFY(!catalogue.fetched());
    }

    void endlessWalkStopsAtFiveHundredPages()
    {
        // Each page points one past the cursor it was asked for, so the walk never ends by itself.
        m_service->setHandler([](const RecordedRequest &request) -> std::optional<CannedReply> {
            const qint64 after
                = QUrlQuery(request.query()).queryItemValue(QStringLiteral("after")).toLongLong();
            return CannedReply::of(200, cataloguePage({}, after + 1, "m"));
        });
        Catalogue catalogue;
        catalogue.useWarehouse(3);
        try {
            waitTask(catalogue.sync(session()));
            QFAIL("the sync should have failed");
        } catch (const ApiException &error) {
            QCOMPARE(error.message, QStringLiteral("catalogue never ended"));
            QCOMPARE(error.status, 0);
        }
        // The walk stops after exactly maxPages requests and leaves the list unstamped.
        QCOMPARE(walks().size(), Catalogue::maxPages);
        QVERIFY(!catalogue.wholeAt());
    }

    void twoSyncsShareOneWalk()
    {
        // The reply is held back 300 ms so the second sync starts while the first walk is still
        // waiting for it.
        page(QStringLiteral("0"),
            cataloguePage({goods(1, QStringLiteral("چای"))}, std::nullopt, "m-1"), 300);
        Catalogue catalogue;
        catalogue.useWarehouse(3);
        QCoro::Task<SyncResult> first = catalogue.sync(session());
        // Even a forced sync, the second argument true, joins the running walk instead of starting
        // its own.
        QCoro::Task<SyncResult> forced = catalogue.sync(session(), true);
        QCOMPARE(waitTask(std::move(first)), SyncResult::whole);
        QCOMPARE(waitTask(std::move(forced)), SyncResult::whole);
        QCOMPARE(walks().size(), 1);

        // A failed walk fails every sync that joined it.
        m_clock->advance(60);
        // A delta that fails after 300 ms, so the second sync joins it before it ends.
        m_pages[QStringLiteral("0+since")] = CannedReply::of(500, Json {{"message", "خطا"}}, 300);
        QCoro::Task<SyncResult> failing = catalogue.sync(session());
        QCoro::Task<SyncResult> joined = catalogue.sync(session());
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(std::move(failing)));
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(std::move(joined)));
        // The failure cost one request, two in all, and both syncs threw.
        QCOMPARE(walks().size(), 2);

        // Once it ended, the next sync starts a walk of its own.
        m_clock->advance(60);
        page(QStringLiteral("0+since"), cataloguePage({}, std::nullopt, "m-2"));
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::changes);
        QCOMPARE(walks().size(), 3);
    }

    // A switch to another warehouse, or there and back, while a walk runs: its pages describe
    // a list that is no longer the one shown.
    void warehouseChangedMidWalkAppliesNothing_data()
    {
        QTest::addColumn<bool>("delta");
        QTest::addColumn<bool>("back");
        QTest::addColumn<SyncResult>("result");
        // Once the list a walk belongs to is dropped, a whole walk ends as notOffered and a delta
        // walk as changes.
        QTest::newRow("whole") << false << false << SyncResult::notOffered;
        QTest::newRow("delta") << true << false << SyncResult::changes;
        QTest::newRow("whole, there and back") << false << true << SyncResult::notOffered;
        QTest::newRow("delta, there and back") << true << true << SyncResult::changes;
    }

    void warehouseChangedMidWalkAppliesNothing()
    {
        QFETCH(bool, delta);
        QFETCH(bool, back);
        QFETCH(SyncResult, result);
        Catalogue catalogue;
        if (delta)
            loadWhole(catalogue, "m-1");
        else
            catalogue.useWarehouse(3);
        page(delta ? QStringLiteral("0+since") : QStringLiteral("0"),
            cataloguePage({goods(5, QStringLiteral("آب"))}, std::nullopt, "m-2"), 300);
        m_clock->advance(60);
        QCoro::Task<SyncResult> running = catalogue.sync(session());
        // Waits until the page request has gone out, while its 300 ms delay still holds the reply
        // back.
        QTRY_COMPARE(walks().size(), 1);
        // Switching drops the list and its markers; switching back to 3 does not bring them back.
        catalogue.useWarehouse(4);
        if (back)
            catalogue.useWarehouse(3);
        QCOMPARE(waitTask(std::move(running)), result);
        QVERIFY(catalogue.isEmpty());
        QCOMPARE(catalogue.warehouseId(), std::optional<qint64>(back ? 3 : 4));
        QVERIFY(!catalogue.asOf() && !catalogue.wholeAt());
    }

    // A switch at any turn of the event loop during a walk, also while a page is read or the
    // fresh list is indexed on a worker, leaves the walk's pages unapplied.
    void warehouseSwitchAtAnyMomentAppliesNothing_data()
    {
        QTest::addColumn<bool>("delta");
        QTest::addColumn<bool>("back");
        QTest::newRow("whole") << false << false;
        QTest::newRow("delta") << true << false;
        QTest::newRow("whole, there and back") << false << true;
        QTest::newRow("delta, there and back") << true << true;
    }

    void warehouseSwitchAtAnyMomentAppliesNothing()
    {
        QFETCH(bool, delta);
        QFETCH(bool, back);
        // Pages long enough that reading them takes a few turns of the event loop.
        std::vector<PosItem> first;
        std::vector<PosItem> second;
        // Two pages of 750 items each, split at cursor 750.
        for (int id = 1; id <= 1500; ++id)
            (id <= 750 ? first : second).push_back(goods(id, QStringLiteral("کالا %1").arg(id)));
        const QString key = delta ? QStringLiteral("+since") : QString();
        const std::optional<QString> walked(QStringLiteral("m-2"));
        int tried = 0;
        // Pass number turn switches at moment turn, one later than the pass before, until a pass
        // ends before reaching its moment; by then every moment of the walk has been tried.
        for (int turn = 0;; ++turn) {
            Catalogue catalogue;
            if (delta)
                loadWhole(catalogue, "m-1");
            else
                catalogue.useWarehouse(3);
            page(QStringLiteral("0") + key, cataloguePage(first, 750, "m-2"));
            page(QStringLiteral("750") + key, cataloguePage(second, std::nullopt));
            m_clock->advance(60);
            // Each pass of the event loop that ends in waiting is one moment of the walk. The loop
            // waits only for real events (replies, a worker's result), so the moments are the
            // same however slow the worker is.
            int moments = 0;
            bool switched = false;
            const QMetaObject::Connection watch = connect(QAbstractEventDispatcher::instance(),
                &QAbstractEventDispatcher::aboutToBlock, this, [&] {
                    // Once the walk has applied its pages, a switch is no longer part of it.
                    if (moments++ != turn || catalogue.asOf() == walked)
                        return;
                    catalogue.useWarehouse(4);
                    if (back)
                        catalogue.useWarehouse(3);
                    switched = true;
                });
            const SyncResult result = waitTask(catalogue.sync(session()));
            disconnect(watch);
            // dispose stops any pending save, so no delayed write of this pass lands during the
            // next one.
            catalogue.dispose();
            // A pass without a switch means turn is past the walk's last moment.
            if (!switched)
                break;
            ++tried;
            QCOMPARE(result, delta ? SyncResult::changes : SyncResult::notOffered);
            QVERIFY(catalogue.isEmpty());
            QVERIFY(!catalogue.asOf() && !catalogue.wholeAt());
        }
        // At least two different moments must have been tried for the loop to cover anything.
        QVERIFY(tried > 1);
    }

    void damagedFileOpensEmptyAndForcesWholeReload_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("savedAtKept");
        // Valid markers shared by the rows whose damage lies in the items.
        const QByteArray head
            = R"({"warehouse_id":3,"saved_at":"2026-12-16T08:00:00.000","whole_at":"2026-12-16T08:00:00.000","as_of":"m-1",)";
        // Rows keeping savedAt fail inside the items after the markers were read; the rest fail in
        // the markers or in the document's shape, and no saved_at is kept.
        QTest::newRow("item without variant_id")
            << head + R"("items":[{"variant_id":1},{"name":"x"}]})" << true;
        QTest::newRow("item member of a wrong type")
            << head + R"("items":[{"variant_id":1,"sku":5}]})" << true;
        QTest::newRow("element not an object") << head + R"("items":[{"variant_id":1},7]})" << true;
        QTest::newRow("items not a list") << head + R"("items":{}})" << true;
        QTest::newRow("saved_at of a wrong type") << QByteArray(
            R"({"warehouse_id":3,"saved_at":5,"whole_at":"2026-12-16T08:00:00.000","as_of":"m-1","items":[]})")
                                                  << false;
        QTest::newRow("not JSON") << QByteArray(R"({"warehouse_id":3,"items":[)") << false;
        QTest::newRow("another object after the list")
            << head + R"("items":[{"variant_id":1}]} {"items":[]})" << false;
        // The fast reader once took it whole and the general reader stopped at the NUL.
        QTest::newRow("a NUL after the list")
            << head + R"("items":[{"variant_id":1}]})" + QByteArray(1, '\0') << false;
        QTest::newRow("a NUL and more after the list")
            << head + R"("items":[{"variant_id":1}]})" + QByteArray(1, '\0') + "{" << false;
    }

    void damagedFileOpensEmptyAndForcesWholeReload()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, savedAtKept);
        putFile(file);
        Catalogue catalogue;
        waitTask(catalogue.open());
        // A damaged file opens with no items, wholeAt or asOf, so the next sync cannot be a delta.
        QVERIFY(catalogue.isEmpty());
        QVERIFY(!catalogue.wholeAt());
        QVERIFY(!catalogue.asOf());
        QCOMPARE(catalogue.savedAt().has_value(), savedAtKept);

        catalogue.useWarehouse(3);
        page(QStringLiteral("0"),
            cataloguePage({goods(1, QStringLiteral("چای"))}, std::nullopt, "m-2"));
        QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::whole);
        // The first sync after it walks from after=0 without since.
        QVERIFY(!queryOf(walks()[0]).hasQueryItem(QStringLiteral("since")));
    }

    // The file and the service's pages are read by a fast reader that hands anything unusual to
    // the general rules; either way the items read as those rules say.
    void unusualItemsReadAsTheGeneralRulesSay_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("file") << "file";
        QTest::newRow("whole reload") << "whole";
        QTest::newRow("delta") << "delta";
    }

    void unusualItemsReadAsTheGeneralRulesSay()
    {
        QFETCH(QString, source);
        // Plain literals: moc misreads escaped quotes inside raw strings.
        const QByteArray items = "[{\"variant_id\":1,\"name\":\"چای\",\"barcode\":\"11\","
                                 "\"barcodes\":[\"11\",22,\"33\"],\"stock\":3},"
                                 "{\"variant_id\":2.9,\"name\":null,\"price_rial\":1500.7,"
                                 "\"stock\":-0.25,\"extra\":{\"a\":[1]}},"
                                 "{\"stock\":1,\"variant_id\":3,\"unit\":\"کیلو\","
                                 "\"sku\":\"S\\u0020\\\"1\\\"\",\"barcodes\":null},"
                                 "{\"variant_id\":4,\"variant_id\":5,\"name\":\"دوباره\"}]";
        // Expected items come from PosItem::fromJson on the parsed list, the general rules that
        // each reader must match.
        QList<PosItem> expected;
        const Json entries = *json::parse(items);
        for (const Json &entry : entries)
            expected.append(PosItem::fromJson(entry));
        Catalogue catalogue;
        if (source == QLatin1String("file")) {
            putFile(R"({"warehouse_id":3,"as_of":null,"items":)" + items + "}");
            waitTask(catalogue.open());
            QCOMPARE(catalogue.warehouseId(), std::optional<qint64>(3));
        } else if (source == QLatin1String("whole")) {
            m_pages[QStringLiteral("0")].body = R"({"as_of":null,"data":)" + items + "}";
            catalogue.useWarehouse(3);
            QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::whole);
        } else {
            // Only "gone" that is the JSON value true removes, whatever else the entry holds.
            loadWhole(catalogue, "m-1");
            m_pages[QStringLiteral("0+since")].body
                = "{\"as_of\":\"m-2\",\"data\":[{\"variant_id\":2,\"gone\":true,\"name\":\"x\"},"
                  "{\"gone\":false,\"variant_id\":7,\"name\":\"نو\"},"
                  "{\"variant_id\":8,\"gone\":1,\"name\":\"یک\"}],\"next\":5}";
            m_pages[QStringLiteral("5+since")].body = R"({"data":)" + items + "}";
            m_clock->advance(60);
            QCOMPARE(waitTask(catalogue.sync(session())), SyncResult::changes);
            // Variant 1 keeps its place at the front and is replaced; 2 was removed earlier in the
            // delta, so it comes back after 7 and 8.
            expected.insert(1, PosItem::fromJson({{"variant_id", 7}, {"name", "نو"}}));
            expected.insert(2, PosItem::fromJson({{"variant_id", 8}, {"name", "یک"}}));
            QCOMPARE(catalogue.asOf(), std::optional<QString>(QStringLiteral("m-2")));
        }
        QCOMPARE(allItems(catalogue), expected);
        const QList<PosItem> read = allItems(catalogue);
        // The numeric barcode 22 is read as text, after the barcode and before 33.
        QCOMPARE(read[0].barcodes, QStringList({"11", "22", "33"}));
        QCOMPARE(read[read.size() - 3].variantId, 2);
        QCOMPARE(read[read.size() - 2].sku, std::optional<QString>(QStringLiteral("S \"1\"")));
    }

    // Files of the shape this till writes are read in one pass straight into the store; they
    // read as the general rules say, a variant met again replacing the first in place.
    void usualFilesReadAsTheGeneralRulesSay_data()
    {
        QTest::addColumn<QByteArray>("items");
        // Plain literals: moc misreads escaped quotes inside raw strings.
        QTest::newRow("texts with escapes") << QByteArray(
            "[{\"variant_id\":1,\"name\":\"چای \\\"سبز\\\"\\n\",\"sku\":\"S\\u0020\\u06a9\","
            "\"barcode\":\"11\",\"barcodes\":[\"11\",\"22\",\"22\"],\"unit\":\"عدد\","
            "\"price_rial\":1500,\"stock\":2.5}]");
        QTest::newRow("nulls") << QByteArray(
            "[{\"variant_id\":1,\"name\":null,\"sku\":null,\"barcode\":null,"
            "\"barcodes\":null,\"unit\":null,\"price_rial\":null,\"stock\":null}]");
        QTest::newRow("members in another order, some left out")
            << QByteArray("[{\"stock\":3,\"name\":\"قند\",\"variant_id\":2},"
                          "{\"barcodes\":[\"7\",\"7\"],\"variant_id\":3,\"barcode\":\"8\"}]");
        QTest::newRow("a variant twice") << QByteArray(
            "[{\"variant_id\":1,\"name\":\"a\",\"barcodes\":[\"1\"]},"
            "{\"variant_id\":2,\"name\":\"b\",\"unit\":\"عدد\"},"
            "{\"variant_id\":1,\"name\":\"c\",\"barcodes\":[\"2\"],\"unit\":\"کیلو\"},"
            "{\"variant_id\":4,\"name\":\"d\",\"unit\":\"عدد\"}]");
        QTest::newRow("no items") << QByteArray("[]");
        QTest::newRow("spaces between tokens") << QByteArray(
            "[ { \"variant_id\" : 1 , \"name\" : \"چای سبز\" ,\n \"barcodes\" : [ \"11\" ,"
            " \"22\" ] , \"sku\" : \"S 1\" \t, \"unit\" : null } ]");
        QTest::newRow("a key written with escapes")
            << QByteArray("[{\"variant_id\":1,\"n\\u0061me\":\"چای\",\"sku\":\"S\"}]");
        QTest::newRow("texts ending in an escaped backslash")
            << QByteArray("[{\"variant_id\":1,\"name\":\"a\\\\\",\"barcodes\":[\"1\\\\\",\"2\"]}]");
    }

    void usualFilesReadAsTheGeneralRulesSay()
    {
        QFETCH(QByteArray, items);
        QList<PosItem> expected;
        const Json entries = *json::parse(items);
        // The expected list follows the general rules plus the store's rule that a variant met
        // again replaces the first in place.
        for (const Json &entry : entries) {
            const PosItem item = PosItem::fromJson(entry);
            const auto same = std::find_if(expected.begin(), expected.end(),
                [&item](const PosItem &read) { return read.variantId == item.variantId; });
            if (same != expected.end())
                *same = item;
            else
                expected.append(item);
        }
        putFile(R"({"warehouse_id":3,"saved_at":null,"whole_at":null,"as_of":"m-1","items":)"
            + items + "}");
        Catalogue catalogue;
        waitTask(catalogue.open());
        QCOMPARE(catalogue.asOf(), std::optional<QString>(QStringLiteral("m-1")));
        QCOMPARE(allItems(catalogue), expected);
        for (const PosItem &item : expected) {
            // Each barcode finds its item through byCode, so the one-pass reader must also fill
            // the barcode index.
            for (const QString &code : item.barcodes)
                QCOMPARE(catalogue.byCode(code), std::optional(item));
        }
    }

    // The file is read in place where its last page leaves the parser room to read past its end,
    // and copied otherwise: whatever its length, it reads the same, and a file cut short by a
    // byte opens empty.
    void fileReadsTheSameWhereverItEnds_data()
    {
        QTest::addColumn<int>("shortOfAPage"); // bytes short of a whole number of 4096-byte pages
        QTest::addColumn<bool>("cutShort");
        for (const int shortOf : {0, 1, 63, 64, 65, 4095}) {
            QTest::addRow("%d short of a page", shortOf) << shortOf << false;
            QTest::addRow("%d short of a page, cut short", shortOf) << shortOf << true;
        }
    }

    void fileReadsTheSameWhereverItEnds()
    {
        QFETCH(int, shortOfAPage);
        QFETCH(bool, cutShort);
        QList<PosItem> items;
        for (int id = 1; id <= 60; ++id)
            items.append(
                goods(id, QStringLiteral("چای %1").arg(id), {QString::number(6260000 + id)}));
        QByteArray body
            = Catalogue::encode(3, std::nullopt, std::nullopt, QStringLiteral("m-1"), items);
        // Chopping the final brace leaves the document unclosed.
        if (cutShort)
            body.chop(1);
        // Leading white space, which JSON allows, brings the file to the length wanted.
        const qsizetype length = (body.size() / 4096 + 2) * 4096 - shortOfAPage;
        putFile(QByteArray(length - body.size(), ' ') + body);
        Catalogue catalogue;
        waitTask(catalogue.open());
        // A file cut by one byte opens with no items and no marker.
        QCOMPARE(allItems(catalogue), cutShort ? QList<PosItem>() : items);
        QCOMPARE(catalogue.asOf().has_value(), !cutShort);
        if (!cutShort)
            QCOMPARE(catalogue.byCode(QStringLiteral("6260060")), std::optional(items.back()));
    }

    // A long file is read a few megabytes of items at a time, cut where one item ends and the
    // next begins: texts holding braces, commas and quotes never cut it elsewhere, and a file
    // with spaces between its items reads the same.
    void longFileReadsAsAWhole_data()
    {
        QTest::addColumn<bool>("spaced");
        QTest::newRow("as written") << false;
        QTest::newRow("spaces between items") << true;
    }

    void longFileReadsAsAWhole()
    {
        QFETCH(bool, spaced);
        QList<PosItem> items;
        for (int id = 1; id <= 40000; ++id) {
            // Every seventh name holds },{"variant_id":1}, so a cut made by searching the text for
            // item boundaries would land inside a string.
            items.append(goods(id,
                id % 7 == 0 ? QStringLiteral("چای },{\"variant_id\":1} %1").arg(id)
                            : QStringLiteral("قند %1").arg(id),
                {QString::number(6260000 + id)}));
        }
        QByteArray body
            = Catalogue::encode(3, std::nullopt, std::nullopt, QStringLiteral("m-1"), items);
        // Over 4 MB, so the file is read in more than one piece.
        QVERIFY(body.size() > 4 * 1024 * 1024);
        if (spaced)
            body.replace("},{\"variant_id\"", "}, {\"variant_id\"");
        putFile(body);
        Catalogue catalogue;
        waitTask(catalogue.open());
        QCOMPARE(catalogue.asOf(), std::optional<QString>(QStringLiteral("m-1")));
        QCOMPARE(allItems(catalogue), items);
        // 6299999 is 6260000 + 39999, the barcode of variant 39999 at index 39998.
        QCOMPARE(catalogue.byCode(QStringLiteral("6299999")), std::optional(items.at(39998)));
    }

    void openReadsMarkersLeniently()
    {
        // An unreadable saved_at is dropped without rejecting the items, and a missing as_of
        // leaves asOf empty.
        putFile(
            R"({"warehouse_id":3,"saved_at":"not a time","whole_at":null,"items":[{"variant_id":4,"name":"چای"}]})");
        Catalogue catalogue;
        waitTask(catalogue.open());
        QCOMPARE(catalogue.length(), 1);
        QVERIFY(!catalogue.savedAt() && !catalogue.wholeAt() && !catalogue.asOf());

        // A list that is not an object changes nothing.
        putFile("[1,2]");
        waitTask(catalogue.open());
        QCOMPARE(catalogue.length(), 1);

        // Another warehouse's list empties once the till's warehouse is set.
        catalogue.useWarehouse(8);
        QVERIFY(catalogue.isEmpty());
        QCOMPARE(catalogue.warehouseId(), std::optional<qint64>(8));
    }

    void rememberedItemsAreSavedOnceAfterTwoSeconds()
    {
        Catalogue catalogue;
        catalogue.useWarehouse(3);
        m_clock->advance(5);
        // remember upserts by variant: variant 1 is replaced in place, 2 is appended, and an empty
        // list changes nothing.
        catalogue.remember(3, {goods(1, QStringLiteral("چای"))});
        catalogue.remember(
            3, {goods(2, QStringLiteral("قند")), goods(1, QStringLiteral("چای سیاه"))});
        catalogue.remember(3, {});
        QCOMPARE(catalogue.length(), 2);
        QCOMPARE(allItems(catalogue)[0].name, QStringLiteral("چای سیاه"));
        // remember stamps savedAt with the clock but leaves wholeAt empty, since remembered items
        // are not a whole list.
        QCOMPARE(catalogue.savedAt(), std::optional<QDateTime>(start.addSecs(5)));
        QVERIFY(!catalogue.wholeAt());
        // Nothing is on disk half a second in; the file must appear once the save delay has run
        // out.
        QTest::qWait(500);
        QVERIFY(!QFile::exists(filePath()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(filePath()), 5000);
        Catalogue reopened;
        waitTask(reopened.open());
        QCOMPARE(allItems(reopened), allItems(catalogue));

        // Disposed before the delay ran out: nothing is written.
        QFile::remove(filePath());
        catalogue.remember(3, {goods(3, QStringLiteral("نان"))});
        catalogue.dispose();
        // Longer than the save delay, so a write would have happened by now had dispose not
        // cancelled it.
        QTest::qWait(2500);
        QVERIFY(!QFile::exists(filePath()));
    }

    void lateRepliesOfAnotherWarehouseAreDropped()
    {
        Catalogue catalogue;
        loadWhole(catalogue, "m-1");
        const QList<PosItem> before = allItems(catalogue);
        catalogue.useWarehouse(4);
        // Items remembered for warehouse 4, the one now in use, are kept.
        catalogue.remember(4, {goods(5, QStringLiteral("آب"))});
        QSignalSpy changed(&catalogue, &Catalogue::changed);
        m_clock->advance(60);
        // Searches asked before the switch, or with no warehouse, answer now.
        catalogue.remember(3, {goods(1, QStringLiteral("چای"))});
        catalogue.remember(std::nullopt, {goods(2, QStringLiteral("قند"))});
        // Replies for warehouse 3 or for none are dropped: no changed signal, no new items, and
        // savedAt still at the time before the clock moved.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(catalogue.length(), 1);
        QCOMPARE(allItems(catalogue)[0].variantId, 5);
        QCOMPARE(catalogue.savedAt(), std::optional<QDateTime>(start));
        catalogue.dispose();
    }

    void changesMadeWhileOpeningWinOverTheFile_data()
    {
        QTest::addColumn<bool>("warehouseSwitched");
        QTest::newRow("warehouse switched") << true;
        QTest::newRow("items remembered") << false;
    }

    void changesMadeWhileOpeningWinOverTheFile()
    {
        QFETCH(bool, warehouseSwitched);
        QList<PosItem> stored;
        for (int id = 1; id <= 20; ++id)
            stored.append(goods(id, QStringLiteral("کالا %1").arg(id)));
        putFile(Catalogue::encode(3, start, start, QStringLiteral("m-1"), stored));
        Catalogue catalogue;
        catalogue.useWarehouse(warehouseSwitched ? 2 : 3);
        // Every worker is held, so that the file is read only after the change.
        QThreadPool *const workers = QThreadPool::globalInstance();
        const int threads = workers->maxThreadCount();
        QSemaphore started;
        QSemaphore held;
        // Each pool thread releases started and then blocks on held, so open() cannot read the
        // file on a worker until held is released.
        for (int i = 0; i < threads; ++i) {
            workers->start([&started, &held] {
                started.release();
                held.acquire();
            });
        }
        started.acquire(threads);
        // open() starts but cannot read yet, so the change below lands before the file's contents.
        QCoro::Task<> opening = catalogue.open();
        if (warehouseSwitched)
            catalogue.useWarehouse(4);
        else
            catalogue.remember(3, {goods(9000, QStringLiteral("نو"))});
        held.release(threads);
        waitTask(std::move(opening));
        // Waits until every held worker has run, so none of them touches the semaphores after this
        // case returns.
        workers->waitForDone(); // the semaphores outlive every worker that uses them
        // The change wins: a switch to 4 leaves the list empty, a remembered item leaves just
        // variant 9000, and neither takes the file's markers.
        QCOMPARE(catalogue.warehouseId(), std::optional<qint64>(warehouseSwitched ? 4 : 3));
        QCOMPARE(catalogue.length(), warehouseSwitched ? 0 : 1);
        QVERIFY(!catalogue.wholeAt() && !catalogue.asOf());
        catalogue.dispose();
    }
};

// Runs the cases under a QCoreApplication, whose event loop the delayed replies, timers and
// workers' results need.
QTEST_GUILESS_MAIN(CatalogueTest)
#include "tst_catalogue.moc"

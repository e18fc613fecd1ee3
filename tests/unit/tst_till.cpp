/*
 * Unit tests drive a Till against a FakeService that records every request and answers with canned
 * replies. They check the cart, the delayed quote, sale keys, the journal of sales in doubt,
 * request bodies, setup adoption and held carts. Before each test, init puts a test clock and
 * fresh test folders in the platform registry and builds the service, a Session on its URL and a
 * Till on that session. It then stubs the quote with a 3000-rial total and adopts a setup with one
 * warehouse. The fixed waits assume the quote delay is longer than 100 ms and shorter than 400 ms.
 */
#include "api/journal.h"
#include "api/session.h"
#include "api/till.h"
#include "support/fake_service.h"
#include "support/test_folders.h"
#include "support/wait_task.h"

#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using json::Json;

namespace {

// Only the id varies in most tests; price and name matter only where a test reads them back or
// compares totals.
PosItem item(qint64 id, qint64 price = 1000, const QString &name = QStringLiteral("چای"))
{
    PosItem made;
    made.variantId = id;
    made.name = name;
    made.priceRial = price;
    return made;
}

Json quoteReply(qint64 total)
{
    // Extra and VAT are zero, so the till's totalRial equals the argument and a test can tell two
    // replies apart by their totals alone.
    return {{"subtotal_rial", total}, {"extra_rial", 0}, {"vat_rial", 0}, {"total_rial", total}};
}

Json saleReply(qint64 id)
{
    // The invoice total is fixed at 3000 whatever the id; tests check only the id and the message.
    return {
        {"invoice", {{"id", id}, {"number", "F-1"}, {"total_rial", 3000}}}, {"message", "ثبت شد"}};
}

Json setupWith(Json extra)
{
    // The single warehouse with id 1 is why every expected body starts with "warehouse_id":1; keys
    // in extra add to or overwrite these two.
    Json setup = {{"can_sell", true}, {"warehouses", Json::array({{{"id", 1}, {"name", "اصلی"}}})}};
    for (auto &[key, value] : extra.items())
        setup[key] = value;
    return setup;
}

QString keyOf(const RecordedRequest &request)
{
    // Equal keys on two requests mean the till sent the same sale again; a new key means it treats
    // the cart as a new sale.
    return json::text(request.json(), "client_key");
}

// The sale goes out, fails or succeeds, and the request it sent is returned.
RecordedRequest sellOnce(FakeService &service, Till &till)
{
    // Only ApiException is swallowed, so a refused or unreadable sale still lets the test inspect
    // the request; any other exception fails the test.
    try {
        waitTask(till.sell());
    } catch (const ApiException &) {
    }
    // The latest request is taken, so after several presses it is the one this press sent.
    return service.requestsTo(QStringLiteral("/pos/sales")).last();
}

} // namespace

// Each private slot is one test and each _data slot feeds rows to the test of the same name.
class TillTest : public QObject
{
    Q_OBJECT

private:
    // Shared because the platform registry holds the same folders; one test reads the journal file
    // from its appSupport directory.
    std::shared_ptr<TestFolders> m_folders;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Till> m_till;

    Till &till() { return *m_till; }
    FakeService &service() { return *m_service; }

private Q_SLOTS:
    void init()
    {
        // Clock and folders go into the registry before the Session is built, and a new
        // TestFolders is provided for every test.
        platform::provide<Clock>(std::make_shared<TestClock>());
        m_folders = std::make_shared<TestFolders>();
        platform::provide<Folders>(m_folders);
        m_service = std::make_unique<FakeService>();
        m_session = std::make_unique<Session>(m_service->baseUrl());
        m_till = std::make_unique<Till>(*m_session);
        // Tests that need other quote totals or delays call on() again for the same path.
        m_service->on(
            "POST", QStringLiteral("/pos/quote"), {CannedReply::of(200, quoteReply(3000))});
        // Adopting here selects warehouse 1, which quotes and sales need in their bodies.
        till().adopt(setupWith({}));
    }

    void cleanup()
    {
        // The till goes first because it holds a reference to the session; the service goes last.
        m_till.reset();
        m_session.reset();
        m_service.reset();
    }

    void saleKeyIsVersionFourUuid()
    {
        // Lowercase hex with the version nibble 4 and the variant nibble 8, 9, a or b.
        static const QRegularExpression form(QStringLiteral(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString key = newSaleKey();
            QVERIFY2(form.match(key).hasMatch(), qPrintable(key));
            seen.insert(key);
        }
        // 200 keys in a row must all differ.
        QCOMPARE(seen.size(), 200);
    }

    void threeAddsGiveOneLineAndOneQuote()
    {
        // Adding the same variant again raises the quantity of its line instead of adding a line,
        // so three adds give one line of quantity 3.
        till().add(item(7));
        till().add(item(7));
        QTest::qWait(100); // well inside the debounce: nothing may have gone out yet
        QCOMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 0);
        till().add(item(7));

        QCOMPARE(till().lines().size(), size_t(1));
        QCOMPARE(till().lines().front().qty, 3.0);
        QTRY_VERIFY(till().quote().has_value());
        // The extra wait shows that the three adds produced one quote, not one per add.
        QTest::qWait(400);
        const auto quotes = service().requestsTo(QStringLiteral("/pos/quote"));
        QCOMPARE(quotes.size(), 1);
        // The quantity 3.0 is written as the integer 3 in the body.
        QCOMPARE(json::dump(quotes.front().json()),
            QByteArray(R"({"warehouse_id":1,"lines":[{"variant_id":7,"qty":3}]})"));
        QCOMPARE(till().quote()->totalRial, 3000);
        QVERIFY(!till().quoting());
    }

    void staleQuoteReplyIsIgnored()
    {
        // The first reply, total 100, comes back 700 ms late; the second, total 200, comes at
        // once, so the older one arrives after the newer one has been applied.
        service().on("POST", QStringLiteral("/pos/quote"),
            {CannedReply::of(200, quoteReply(100), 700), CannedReply::of(200, quoteReply(200))});
        till().add(item(7));
        QTRY_COMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 1);
        till().add(item(8)); // the cart changes while the first quote is out

        QTRY_COMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 2);
        QTRY_VERIFY(till().quote().has_value());
        QCOMPARE(till().quote()->totalRial, 200);
        QTest::qWait(900); // the older reply arrives meanwhile and must be dropped
        QCOMPARE(till().quote()->totalRial, 200);
        QVERIFY(!till().quoting());
    }

    void failedQuoteLeavesNoTotalsOfAnotherCart()
    {
        till().add(item(7));
        QTRY_VERIFY(till().quote().has_value());
        // From here every quote fails with 500.
        service().on("POST", QStringLiteral("/pos/quote"),
            {CannedReply::of(500, Json {{"message", "خطا"}})});
        // The same cart asked again: a failure keeps its own totals.
        waitTask(till().refreshQuote());
        QCOMPARE(till().quote()->totalRial, 3000);

        // Quantity 2 makes a new cart; its failed quote must not show the 3000 of the quantity-1
        // cart, so no quote remains.
        till().add(item(7));
        QTRY_COMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 3);
        QTRY_VERIFY(!till().quoting());
        QVERIFY(!till().quote().has_value());
    }

    void quoteCountsOnlyForItsCart()
    {
        till().add(item(7));
        QTRY_VERIFY(till().quote().has_value());
        // The next quote answers 5000 after 500 ms, which leaves a window in which quoting() is
        // true.
        service().on(
            "POST", QStringLiteral("/pos/quote"), {CannedReply::of(200, quoteReply(5000), 500)});
        QList<bool> quotingSeen;
        connect(&till(), &Till::changed, this, [&] { quotingSeen.append(till().quoting()); });

        // A change clears the totals at once; quoting() stays false while the delay runs, turns
        // true while the request is out and false when its reply lands.
        till().add(item(8));
        QVERIFY(!till().quote().has_value()); // no totals of the one-item cart for two items
        QVERIFY(!till().quoting()); // nothing is out yet: the debounce runs
        QTRY_VERIFY(till().quoting());
        QVERIFY(!till().quote().has_value());
        QTRY_VERIFY(till().quote().has_value());
        QCOMPARE(till().quote()->totalRial, 5000);
        QVERIFY(!till().quoting());
    }

    void overlappingQuotesClearQuotingOnlyForTheCurrentCart()
    {
        // The reply for the one-item cart comes after 300 ms, the one for the two-item cart after
        // 900 ms.
        service().on("POST", QStringLiteral("/pos/quote"),
            {CannedReply::of(200, quoteReply(100), 300),
                CannedReply::of(200, quoteReply(200), 900)});
        till().add(item(7));
        QTRY_COMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 1);
        till().add(item(8));
        QTRY_COMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 2);
        QTest::qWait(400); // the older reply has come back by now, the newer has not
        // The older reply belongs to a cart that no longer exists, so it clears neither the flag
        // nor sets totals.
        QVERIFY(till().quoting());
        QVERIFY(!till().quote().has_value());
        QTRY_VERIFY(till().quote().has_value());
        QCOMPARE(till().quote()->totalRial, 200);
        QVERIFY(!till().quoting());
    }

    void removingLastLineDropsQuoteWithoutRequest()
    {
        till().add(item(7));
        QTRY_VERIFY(till().quote().has_value());
        // Clears the log so that the count below sees only requests made after the line is
        // removed.
        service().clearRequests();
        // Quantity 0 removes the line and, with an empty cart, drops the quote without asking the
        // service.
        till().setQty(till().lines().front(), 0);
        QVERIFY(till().lines().empty());
        QVERIFY(!till().quote().has_value());
        till().add(item(8));
        // A negative quantity removes the line too.
        till().setQty(till().lines().front(), -2);
        QVERIFY(till().lines().empty());
        QTest::qWait(400);
        QCOMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 0);
    }

    void saleKeyFollowsCartContent()
    {
        const CannedReply refused = CannedReply::of(422, Json {{"message", "موجودی کافی نیست"}});
        // Three refusals, then a success, so the same cart can be pressed four times.
        service().on("POST", QStringLiteral("/pos/sales"),
            {refused, refused, refused, CannedReply::of(200, saleReply(41))});
        till().add(item(7));
        till().add(item(8));
        // A refused sale keeps both lines and clears the selling flag.
        const QString first = keyOf(sellOnce(service(), till()));
        QCOMPARE(till().lines().size(), size_t(2));
        QVERIFY(!till().selling());

        // Payment method and customer are not part of the key, so the next press reuses it.
        till().setMethod(QStringLiteral("card"));
        till().setCustomer(Option {5, QStringLiteral("رضا"), false});
        QCOMPARE(keyOf(sellOnce(service(), till())), first);

        // Changing a quantity changes the content, so the next press carries a new key.
        till().setQty(till().lines().front(), 2);
        const QString renewed = keyOf(sellOnce(service(), till()));
        QVERIFY(renewed != first);

        // After the success the cart and customer are cleared but the payment method stays for the
        // next sale.
        const SaleResult result = waitTask(till().sell());
        QCOMPARE(keyOf(service().requestsTo(QStringLiteral("/pos/sales")).last()), renewed);
        QCOMPARE(result.invoice.id, 41);
        QCOMPARE(result.message, QStringLiteral("ثبت شد"));
        QVERIFY(till().lines().empty());
        QVERIFY(!till().customer().has_value());
        QCOMPARE(till().method(), QStringLiteral("card"));
    }

    void saleReplyWithoutInvoiceKeepsTheCart()
    {
        // A 200 with no invoice cannot be read as a recorded sale.
        service().on(
            "POST", QStringLiteral("/pos/sales"), {CannedReply::of(200, Json {{"message", "ok"}})});
        till().add(item(7));
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(till().sell()));
        QCOMPARE(till().lines().size(), size_t(1));
        QVERIFY(!till().selling());
        QVERIFY(till().inDoubt()); // a success we cannot read may still be on the books
    }

    // A sale pressed before the cart's first quote: no quote goes out while it is out, since its
    // reply prices the cart; one follows only for a cart that outlives the sale.
    void aSaleOutHoldsTheQuote_data()
    {
        // quotesAfter is 0 when the sale is recorded, since the cart is cleared, and 1 when a cart
        // remains afterwards.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("invoice");
        QTest::addColumn<int>("quotesAfter");
        QTest::newRow("recorded") << 200 << true << 0;
        QTest::newRow("refused") << 422 << false << 1;
        QTest::newRow("in doubt") << 200 << false << 1;
    }

    void aSaleOutHoldsTheQuote()
    {
        QFETCH(int, status);
        QFETCH(bool, invoice);
        QFETCH(int, quotesAfter);
        const Json body = invoice ? saleReply(5) : Json {{"message", "no"}};
        // The sale reply takes 600 ms, longer than the quote delay, so a quote would go out during
        // the sale if it were not held back.
        service().on("POST", QStringLiteral("/pos/sales"), {CannedReply::of(status, body, 600)});
        till().add(item(7));
        sellOnce(service(), till());
        QCOMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 0);
        QTest::qWait(400); // past the quote's delay
        // Once the sale ends, a cart that remains is quoted within the delay.
        QCOMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), quotesAfter);
        QCOMPARE(till().quote().has_value(), quotesAfter > 0);
    }

    void goodsAddedWhileASaleIsOut_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("recorded") << "recorded";
        QTest::newRow("refused") << "refused";
        QTest::newRow("no answer") << "no answer";
    }

    void goodsAddedWhileASaleIsOut()
    {
        QFETCH(QString, outcome);
        // 300 ms of delay leave time to add goods while the sale is out.
        CannedReply reply = CannedReply::of(200, saleReply(41), 300);
        if (outcome == QLatin1String("refused"))
            reply = CannedReply::of(422, Json {{"message", "موجودی کافی نیست"}}, 300);
        // Silence, not a dropped connection: Qt sends a POST again by itself after a reset.
        bool answering = outcome != QLatin1String("no answer");
        // The handler captures answering and reply by reference, so changing them later changes
        // what the service answers; other paths return nullopt and get the replies set with on(),
        // such as the quote stub.
        service().setHandler([&](const RecordedRequest &request) -> std::optional<CannedReply> {
            if (request.path() != QLatin1String("/pos/sales"))
                return std::nullopt;
            CannedReply silent;
            silent.silent = true;
            return answering ? reply : silent;
        });
        // A short limit, so that "no answer" comes soon.
        m_till.reset();
        m_session = std::make_unique<Session>(
            new ApiClient(service().baseUrl(), nullptr, std::chrono::milliseconds(600)));
        m_till = std::make_unique<Till>(*m_session);
        till().adopt(setupWith({}));
        till().add(item(7));
        till().setCustomer(Option {5, QStringLiteral("رضا"), false});

        // The task is kept and not awaited, so the test can act while the sale is out.
        QCoro::Task<SaleResult> sale = till().sell();
        QTRY_COMPARE(service().requestsTo(QStringLiteral("/pos/sales")).size(), 1);
        const QString sentKey = keyOf(service().requestsTo(QStringLiteral("/pos/sales")).last());
        // While the sale is out, new goods go to the waiting list, and setQty on the outgoing line
        // is ignored.
        till().add(item(8));
        till().add(item(7));
        till().setQty(till().lines().front(), 5); // the cart that went out cannot change
        QCOMPARE(till().lines().size(), size_t(1));
        QCOMPARE(till().lines().front().qty, 1.0);
        QCOMPARE(till().waiting().size(), size_t(2));
        // countOf counts the outgoing line and the waiting item together: 1 + 1 = 2 for variant 7.
        QCOMPARE(till().countOf(7), 2);
        try {
            waitTask(std::move(sale));
        } catch (const ApiException &) {
        }
        QVERIFY(!till().selling());

        const auto quantities = [](const std::vector<CartLine> &lines) {
            QList<QPair<qint64, double>> list;
            for (const CartLine &line : lines)
                list.append({line.item.variantId, line.qty});
            return list;
        };
        using Lines = QList<QPair<qint64, double>>;
        if (outcome == QLatin1String("recorded")) {
            // Recorded: the waiting goods become the next cart in arrival order, 8 then 7, and the
            // customer is cleared.
            QCOMPARE(quantities(till().lines()), (Lines {{8, 1.0}, {7, 1.0}}));
            QVERIFY(!till().customer().has_value());
        } else if (outcome == QLatin1String("refused")) {
            // Refused: the waiting goods merge into the kept cart, so variant 7 rises to quantity
            // 2, 8 follows, and the customer stays.
            QCOMPARE(quantities(till().lines()), (Lines {{7, 2.0}, {8, 1.0}}));
            QVERIFY(till().customer().has_value());
        } else {
            // Perhaps recorded: the cart keeps its key and the newcomers keep waiting.
            QVERIFY(till().inDoubt());
            QCOMPARE(quantities(till().lines()), (Lines {{7, 1.0}}));
            QCOMPARE(quantities(till().waiting()), (Lines {{8, 1.0}, {7, 1.0}}));
            // Neither clear nor hold drops a cart in doubt: one line remains afterwards.
            till().clear();
            till().hold();
            QCOMPARE(till().lines().size(), size_t(1));
            answering = true;
            reply = CannedReply::of(200, saleReply(41));
            // The retry goes out with the key that was sent first; once it succeeds, the waiting
            // goods become the cart.
            waitTask(till().sell());
            QCOMPARE(keyOf(service().requestsTo(QStringLiteral("/pos/sales")).last()), sentKey);
            QVERIFY(!till().inDoubt());
            QCOMPARE(quantities(till().lines()), (Lines {{8, 1.0}, {7, 1.0}}));
        }
        // All three outcomes end with nothing waiting and the till unlocked.
        QVERIFY(till().waiting().empty());
        QVERIFY(!till().locked());
        QTRY_VERIFY(till().quote().has_value()); // the next cart is priced
    }

    // A sale in doubt leaves this till as its journal entry and comes back in another one as the
    // very same sale: the same body, under the same key, with the other till's goods waiting.
    void aSaleInDoubtTravelsInTheJournal()
    {
        service().on(
            "POST", QStringLiteral("/pos/sales"), {CannedReply::of(200, Json {{"message", "ok"}})});
        // A bank account and a terminal are added so the card sale has a destination to write into
        // the body.
        till().adopt(setupWith({{"bank_accounts", Json::array({{{"id", 20}, {"name", "بانک"}}})},
            {"terminals", Json::array({{{"id", 30}, {"name", "کارتخوان"}}})}}));
        // The cart sets every field the body can carry, so the journal comparison below covers
        // them all.
        till().add(item(7, 1200, QStringLiteral("نان")));
        till().add(item(9));
        till().setQty(till().lines().back(), 1.5);
        till().setMethod(QStringLiteral("card"));
        till().setCustomer(Option {5, QStringLiteral("رضا · ۰۹۱۲"), false});
        till().toggleSeller(3);
        till().setDiscount(2.5);
        const RecordedRequest sent = sellOnce(service(), till());
        QVERIFY(till().inDoubt());
        // The journal keeps the entry under the sale's client_key.
        const std::optional<JournalEntry> kept = m_session->journal().entry(keyOf(sent));
        QVERIFY(kept);
        QCOMPARE(json::dump(kept->body), sent.body); // what went out is what is kept
        // bodyOf rebuilds the same bytes from the stored cart, so a resumed sale sends exactly
        // what went out.
        QCOMPARE(json::dump(Till::bodyOf(kept->cart)), sent.body);

        // The second till shares the session and therefore its journal.
        Till other(*m_session);
        other.adopt(setupWith({}));
        other.add(item(8));
        // resumeDoubt makes the stored cart current and locked, and the goods already in this till
        // move to waiting.
        other.resumeDoubt(kept->cart);
        QVERIFY(other.inDoubt() && other.locked());
        QCOMPARE(other.lines().size(), size_t(2));
        QCOMPARE(other.lines().front().item, till().lines().front().item);
        QCOMPARE(other.lines().back().qty, 1.5);
        QCOMPARE(other.customer()->name, QStringLiteral("رضا · ۰۹۱۲"));
        QCOMPARE(other.waiting().size(), size_t(1));

        service().on("POST", QStringLiteral("/pos/sales"), {CannedReply::of(200, saleReply(41))});
        waitTask(other.sell());
        // Byte-for-byte the same body as the first attempt, key included.
        QCOMPARE(service().requestsTo(QStringLiteral("/pos/sales")).last().body, sent.body);
        QVERIFY(!other.inDoubt());
        // A definite success removes the entry from the journal.
        QVERIFY(!m_session->journal().holds(keyOf(sent)));
        QCOMPARE(other.lines().size(), size_t(1)); // the waiting good, now the next cart
        QCOMPARE(other.lines().front().item.variantId, 8);
        QVERIFY(!till().inDoubt()); // the first till heard the answer through the journal
    }

    void unreadableDoubtRecordsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("record");
        // A valid line, reused by the rows that break something else.
        const QByteArray line = R"([{"item":{"variant_id":7,"name":"نان"},"qty":1}])";
        QTest::newRow("no key") << QByteArray(R"({"lines":)" + line + "}");
        QTest::newRow("no lines") << QByteArray(R"({"client_key":"k","lines":[]})");
        QTest::newRow("a line of no quantity")
            << QByteArray(R"({"client_key":"k","lines":[{"item":{"variant_id":7},"qty":0}]})");
        QTest::newRow("a quantity as text")
            << QByteArray(R"({"client_key":"k","lines":[{"item":{"variant_id":7},"qty":"2"}]})");
        QTest::newRow("an item without its id")
            << QByteArray(R"({"client_key":"k","lines":[{"item":{"name":"نان"},"qty":1}]})");
        QTest::newRow("a customer without an id") << QByteArray(
            R"({"client_key":"k","lines":)" + line + R"(,"customer":{"name":"رضا"}})");
    }
    void unreadableDoubtRecordsChangeNothing()
    {
        QFETCH(QByteArray, record);
        till().add(item(8));
        // resumeDoubt throws json::FormatError and leaves the current cart, lock and waiting list
        // as they were.
        QVERIFY_THROWS_EXCEPTION(json::FormatError, till().resumeDoubt(json::parseObject(record)));
        QVERIFY(!till().locked());
        QCOMPARE(till().lines().size(), size_t(1));
        QVERIFY(till().waiting().empty());
    }

    // Only a readable success or a refusal the service meant ends a sale's doubt. Everything
    // else keeps its journal entry and its key, and the next press sends the very same sale.
    void onlyADefiniteAnswerEndsTheDoubt_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("definite");
        const QByteArray message = R"({"message":"خطا"})";
        // Server errors, a rejected token, timeouts, throttling and unreadable successes all leave
        // the sale possibly recorded; only 400, 409 and 422 count as a refusal.
        QTest::newRow("500") << 500 << message << false;
        QTest::newRow("502 from a gateway")
            << 502 << QByteArray("<html>bad gateway</html>") << false;
        QTest::newRow("503") << 503 << message << false;
        QTest::newRow("504") << 504 << QByteArray() << false;
        QTest::newRow("401: the token, not the sale") << 401 << message << false;
        QTest::newRow("408") << 408 << message << false;
        QTest::newRow("429") << 429 << message << false;
        QTest::newRow("a success that is not JSON")
            << 200 << QByteArray("<html>ok</html>") << false;
        QTest::newRow("a success without an invoice") << 200 << message << false;
        QTest::newRow("400") << 400 << message << true;
        QTest::newRow("409") << 409 << message << true;
        QTest::newRow("422") << 422 << message << true;
    }

    void onlyADefiniteAnswerEndsTheDoubt()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, definite);
        // Built by hand rather than with of(), so the body can be HTML or empty instead of JSON.
        CannedReply reply;
        reply.status = status;
        reply.body = body;
        service().on("POST", QStringLiteral("/pos/sales"), {reply});
        till().add(item(7));
        const QString key = keyOf(sellOnce(service(), till()));
        QCOMPARE(till().inDoubt(), !definite);
        // The journal holds the entry exactly while the sale is in doubt.
        QCOMPARE(m_session->journal().holds(key), !definite);
        if (definite)
            return;
        till().add(item(8)); // waits: the cart that went out cannot change
        service().on("POST", QStringLiteral("/pos/sales"), {CannedReply::of(200, saleReply(41))});
        // The press after a doubtful answer resends the same key even though an item was added in
        // between.
        QCOMPARE(keyOf(sellOnce(service(), till())), key);
        QVERIFY(!till().inDoubt());
        QVERIFY(!m_session->journal().holds(key));
        // The item that waited during the doubt becomes the next cart.
        QCOMPARE(till().lines().front().item.variantId, 8);
    }

    // The entry is on disk before the request leaves: a till killed while its sale is out
    // finds it at the next start.
    void theEntryIsWrittenBeforeTheRequestLeaves()
    {
        QByteArray onDisk;
        // The handler runs while the sale request is being answered, so what it reads shows
        // whether the journal was written before the request went out.
        service().setHandler([&](const RecordedRequest &request) -> std::optional<CannedReply> {
            if (request.path() != QLatin1String("/pos/sales"))
                return std::nullopt;
            QFile file(QDir(m_folders->appSupport()).filePath(Journal::fileName));
            if (file.open(QIODevice::ReadOnly))
                onDisk = file.readAll();
            return CannedReply::of(200, saleReply(41));
        });
        till().add(item(7));
        const QString key = keyOf(sellOnce(service(), till()));
        // The key is found in the file at that moment.
        QVERIFY(onDisk.contains(key.toUtf8()));
        // A new Session reads the journal from the same folders, so this checks the file on disk,
        // not only the memory of the first session.
        Session later(service().baseUrl());
        QVERIFY(!later.journal().holds(key)); // answered: gone from the file too
    }

    void saleBody_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("withCustomer");
        QTest::addColumn<QByteArray>("tail");

        // The method picks the destination: cash to the cash account 10, card and bank_transfer to
        // bank 20, pos to terminal_id null as no terminal is set, and any other method adds no
        // destination.
        QTest::newRow("cash to its box, walk-in customer")
            << "cash" << false << QByteArray(R"("method":"cash","account_id":10})");
        QTest::newRow("card to the bank, a customer and a seller")
            << "card" << true
            << QByteArray(
                   R"("method":"card","contact_id":5,"seller_visitor_id":3,"account_id":20})");
        QTest::newRow("transfer to the bank")
            << "bank_transfer" << false
            << QByteArray(R"("method":"bank_transfer","account_id":20})");
        QTest::newRow("terminal without a choice is null")
            << "pos" << false << QByteArray(R"("method":"pos","terminal_id":null})");
        QTest::newRow("unknown method goes unchanged")
            << "credit" << false << QByteArray(R"("method":"credit"})");
    }

    void saleBody()
    {
        QFETCH(QString, method);
        QFETCH(bool, withCustomer);
        QFETCH(QByteArray, tail);
        service().on("POST", QStringLiteral("/pos/sales"), {CannedReply::of(200, saleReply(1))});
        till().adopt(setupWith({{"cash_accounts", Json::array({{{"id", 10}, {"name", "صندوق"}}})},
            {"bank_accounts", Json::array({{{"id", 20}, {"name", "بانک"}}})}}));
        till().add(item(7));
        till().setMethod(method);
        if (withCustomer) {
            till().setCustomer(Option {5, QStringLiteral("رضا"), false});
            till().toggleSeller(3);
        }
        const RecordedRequest sent = sellOnce(service(), till());
        // The key is random, so the expected head takes it from the request itself; the comparison
        // is byte for byte, so field order counts.
        const QByteArray head
            = QByteArray(R"({"warehouse_id":1,"lines":[{"variant_id":7,"qty":1}],"client_key":)")
            + '"' + keyOf(sent).toLatin1() + "\",";
        QCOMPARE(sent.body, head + tail);
    }

    void cartBodyDiscount_data()
    {
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<qint64>("rial");
        QTest::addColumn<QByteArray>("discount");

        // A percent, even 0, is sent and written as a float; a rial amount is sent only without a
        // percent and only when it is not zero.
        QTest::newRow("percent 0 is sent")
            << std::optional<double>(0) << qint64(0) << QByteArray(R"(,"discount_percent":0.0)");
        QTest::newRow("percent wins over rial") << std::optional<double>(12.5) << qint64(900)
                                                << QByteArray(R"(,"discount_percent":12.5)");
        QTest::newRow("rial") << std::optional<double>() << qint64(5000)
                              << QByteArray(R"(,"discount_rial":5000)");
        QTest::newRow("rial 0 sends nothing")
            << std::optional<double>() << qint64(0) << QByteArray();
    }

    void cartBodyDiscount()
    {
        QFETCH(std::optional<double>, percent);
        QFETCH(qint64, rial);
        QFETCH(QByteArray, discount);
        till().add(item(7));
        // The fractional quantity 2.5 is written as 2.5, unlike whole quantities.
        till().setQty(till().lines().front(), 2.5);
        till().setDiscount(percent, rial);
        // refreshQuote sends at once instead of waiting for the delay, so last() is this cart's
        // quote.
        waitTask(till().refreshQuote());
        QCOMPARE(service().requestsTo(QStringLiteral("/pos/quote")).last().body,
            R"({"warehouse_id":1,"lines":[{"variant_id":7,"qty":2.5}])" + discount + "}");
    }

    void discountsExcludeEachOther()
    {
        // Setting a percent zeroes the rial amount, setting a rial amount clears the percent, and
        // no arguments clear both.
        till().setDiscount(10.0);
        QCOMPARE(till().discountRial(), 0);
        till().setDiscount(std::nullopt, 700);
        QVERIFY(!till().discountPercent());
        QCOMPARE(till().discountRial(), 700);
        till().setDiscount();
        QVERIFY(!till().discountPercent());
        QCOMPARE(till().discountRial(), 0);
    }

    void adoptFillsOnlyMissingChoices_data()
    {
        QTest::addColumn<Json>("setup");
        QTest::addColumn<std::optional<qint64>>("warehouse");
        QTest::addColumn<std::optional<qint64>>("cash");
        QTest::addColumn<std::optional<qint64>>("terminal");

        // The rows show the selection rules: default_warehouse_id, else the first warehouse; a
        // cash account marked is_default, else the only one; a terminal only when it is the only
        // one, a mark making no difference.
        const Json two = Json::array({{{"id", 1}, {"name", "a"}}, {{"id", 2}, {"name", "b"}}});
        const Json twoSecondMarked = Json::array(
            {{{"id", 1}, {"name", "a"}}, {{"id", 2}, {"name", "b"}, {"is_default", true}}});
        const Json one = Json::array({{{"id", 9}, {"name", "a"}}});
        QTest::newRow("default warehouse")
            << Json {{"warehouses", two}, {"default_warehouse_id", 2}} << std::optional<qint64>(2)
            << std::optional<qint64>() << std::optional<qint64>();
        QTest::newRow("first warehouse") << Json {{"warehouses", two}} << std::optional<qint64>(1)
                                         << std::optional<qint64>() << std::optional<qint64>();
        QTest::newRow("no warehouse") << Json::object() << std::optional<qint64>()
                                      << std::optional<qint64>() << std::optional<qint64>();
        QTest::newRow("marked box, the only terminal")
            << Json {{"cash_accounts", twoSecondMarked}, {"terminals", one}}
            << std::optional<qint64>() << std::optional<qint64>(2) << std::optional<qint64>(9);
        QTest::newRow("only box; two terminals, one marked, none chosen")
            << Json {{"cash_accounts", one}, {"terminals", twoSecondMarked}}
            << std::optional<qint64>() << std::optional<qint64>(9) << std::optional<qint64>();
        QTest::newRow("two unmarked boxes")
            << Json {{"cash_accounts", two}} << std::optional<qint64>() << std::optional<qint64>()
            << std::optional<qint64>();
    }

    void adoptFillsOnlyMissingChoices()
    {
        QFETCH(Json, setup);
        QFETCH(std::optional<qint64>, warehouse);
        QFETCH(std::optional<qint64>, cash);
        QFETCH(std::optional<qint64>, terminal);
        // A new Till, so that no choice made by init is present.
        Till fresh(*m_session);
        QSignalSpy changed(&fresh, &Till::changed);
        fresh.adopt(setup);
        QCOMPARE(fresh.warehouseId(), warehouse);
        QCOMPARE(fresh.cashAccountId(), cash);
        QCOMPARE(fresh.terminalId(), terminal);
        // Adopting emits changed exactly once, and setupJson keeps the raw object as given.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(*fresh.setupJson(), setup);

        // A later setup never overrides what the user chose.
        fresh.setWarehouse(5);
        // Choices made by the user.
        fresh.setDestination({.cash = 6, .bank = std::nullopt, .terminal = 7});
        fresh.adopt(setup);
        QCOMPARE(fresh.warehouseId(), std::optional<qint64>(5));
        QCOMPARE(fresh.cashAccountId(), std::optional<qint64>(6));
        QCOMPARE(fresh.terminalId(), std::optional<qint64>(7));
    }

    void setupReading()
    {
        // can_sell given as text does not count as true; a numeric method key is read as text "5";
        // a guest without an id gets 0; a missing sellerLabel falls back to a default.
        const Json object = {{"can_sell", "yes"},
            {"methods",
                Json::array({{{"key", "cash"}, {"label", "نقد"}}, {{"key", 5}, {"label", "x"}}})},
            {"guest", {{"name", "مشتری متفرقه"}}}, {"discount_allowed", true}};
        const PosSetup setup = PosSetup::fromJson(object);
        QVERIFY(!setup.canSell);
        QVERIFY(setup.discountAllowed);
        QCOMPARE(setup.methods.size(), size_t(2));
        QCOMPARE(setup.methods[1].key, QStringLiteral("5"));
        QCOMPARE(setup.guest.id, 0);
        QCOMPARE(setup.guest.name, QStringLiteral("مشتری متفرقه"));
        QCOMPARE(setup.sellerLabel, QStringLiteral("فروشنده"));
        // A warehouses value that is not an array makes adopt throw json::FormatError.
        QVERIFY_THROWS_EXCEPTION(json::FormatError, till().adopt(Json {{"warehouses", "none"}}));
    }

    void loadAdoptsTheServiceSetup()
    {
        // load fetches /pos/setup and adopts it, so default_warehouse_id 3 becomes the chosen
        // warehouse.
        service().on("GET", QStringLiteral("/pos/setup"),
            {CannedReply::of(200, setupWith({{"default_warehouse_id", 3}}))});
        Till fresh(*m_session);
        waitTask(fresh.load());
        QCOMPARE(fresh.warehouseId(), std::optional<qint64>(3));
        QVERIFY(fresh.setup()->canSell);
        // dropSetup clears both the parsed setup and the raw JSON.
        fresh.dropSetup();
        QVERIFY(!fresh.setup() && !fresh.setupJson());
    }

    void findAndCustomers()
    {
        // A query of only spaces returns nothing and sends no request.
        QCOMPARE(waitTask(till().find(QStringLiteral("   "))).size(), size_t(0));
        QCOMPARE(service().requestsTo(QStringLiteral("/pos/find")).size(), 0);

        service().on("GET", QStringLiteral("/pos/find"),
            {CannedReply::of(
                200, Json {{"data", Json::array({item(4).toJson(), item(3).toJson()})}})});
        // The query is trimmed; the inner space becomes + and the literal + becomes %2B, with the
        // text UTF-8 percent-encoded after warehouse_id.
        const auto found = waitTask(till().find(QStringLiteral(" آب معدنی+1 ")));
        QCOMPARE(found.size(), size_t(2));
        QCOMPARE(found[0].variantId, 4);
        QCOMPARE(service().requestsTo(QStringLiteral("/pos/find")).last().query(),
            QStringLiteral("warehouse_id=1&q=%D8%A2%D8%A8+%D9%85%D8%B9%D8%AF%D9%86%DB%8C%2B1"));

        service().on("GET", QStringLiteral("/pos/customers"),
            {CannedReply::of(200,
                Json {{"data",
                    Json::array({{{"id", 1}, {"name", "سارا"}},
                        {{"id", 2}, {"name", "علی"}, {"mobile", "0912"}},
                        {{"id", 3}, {"name", "مینا"}, {"mobile", nullptr}}})}})});
        // A mobile number is appended to the name after " · "; a missing or null one leaves the
        // name alone.
        const auto people = waitTask(till().customers(QStringLiteral("س")));
        QCOMPARE(people.size(), size_t(3));
        QCOMPARE(people[0].name, QStringLiteral("سارا"));
        QCOMPARE(people[1].name, QStringLiteral("علی · 0912"));
        QCOMPARE(people[2].name, QStringLiteral("مینا"));
    }

    void freshenReplacesLinesWithoutNewKey()
    {
        // A 500 leaves the sale in doubt, so freshen is tested on a cart whose key is already
        // fixed.
        service().on("POST", QStringLiteral("/pos/sales"), {CannedReply::of(500, Json::object())});
        till().add(item(7, 1000));
        till().add(item(7, 1000));
        const QString key = keyOf(sellOnce(service(), till()));
        QSignalSpy changed(&till(), &Till::changed);
        // The same price changes nothing and emits no signal.
        till().freshen({item(7, 1000)});
        QCOMPARE(changed.size(), 0);
        // A new price replaces the line's item and keeps its quantity 2; item 99, not in the cart,
        // is not added.
        till().freshen({item(7, 1200), item(99, 5)});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(till().lines().front().item.priceRial, 1200);
        QCOMPARE(till().lines().front().qty, 2.0);
        // New prices do not renew the key: the resend carries the first key.
        QCOMPARE(keyOf(sellOnce(service(), till())), key);
        QCOMPARE(till().countOf(7), 2);
        // The request for 2.5 leaves countOf(7) at 2; variant 8, not in the cart, counts 0.
        till().setQty(till().lines().front(), 2.5);
        QCOMPARE(till().countOf(7), 2);
        QCOMPARE(till().countOf(8), 0);
    }

    // The quantity dialog once took "1e15" or a scanned barcode, and the sums it fed overflowed
    // (undefined behaviour): they hold at the ends of the range instead.
    void figuresHoldAtTheLimits()
    {
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        HeldCart cart;
        // largest/2 + 1 + largest goes past the qint64 range, so the total stops at the largest
        // value.
        cart.lines = {CartLine {item(7, largest / 2 + 1), 1.0}, CartLine {item(8, largest), 1.0}};
        QCOMPARE(cart.roughTotal(), largest);
        // 1000 × 1e300 is far beyond qint64 and also stops at the largest value.
        cart.lines = {CartLine {item(7, 1000), 1e300}};
        QCOMPARE(cart.roughTotal(), largest);

        till().add(item(7));
        // A quantity of 1e30 gives a count of the largest qint64.
        till().setQty(till().lines().front(), 1e30);
        QCOMPARE(till().countOf(7), largest);
    }

    void holdAndResumeSwapCarts()
    {
        till().add(item(7, 1500));
        till().setQty(till().lines().front(), 1.5);
        till().setCustomer(Option {5, QStringLiteral("رضا"), false});
        till().setDiscount(10.0);
        till().hold();
        QVERIFY(till().lines().empty());
        QVERIFY(!till().customer());
        QCOMPARE(till().held().size(), size_t(1));
        // 1500 × 1.5 = 2250: the rough total ignores the 10% discount.
        QCOMPARE(till().held().front().roughTotal(), 2250);

        // hold on an empty cart adds nothing to the held list.
        till().hold(); // an empty cart is not held
        QCOMPARE(till().held().size(), size_t(1));

        till().add(item(8));
        QTRY_COMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 1);
        const HeldCart waiting = till().held().front();
        // resume swaps: the current cart of variant 8 goes to the held list and the held cart
        // returns with its customer and discount, then gets quoted again.
        till().resume(waiting);
        QCOMPARE(till().lines().front().item.variantId, 7);
        QCOMPARE(till().customer()->id, 5);
        QCOMPARE(till().discountPercent(), std::optional<double>(10.0));
        QCOMPARE(till().held().size(), size_t(1));
        QCOMPARE(till().held().front().lines.front().item.variantId, 8);
        QTRY_COMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 2);

        // The held copy was already taken up, so resuming it again changes nothing.
        till().resume(waiting); // already taken up: nothing
        QCOMPARE(till().held().size(), size_t(1));
        till().dropHeld(till().held().front());
        QVERIFY(till().held().empty());
    }

    void disposeStopsQuoteAndNotifications()
    {
        // After dispose, neither an add nor the quote already pending emits changed or sends a
        // request.
        QSignalSpy changed(&till(), &Till::changed);
        till().add(item(7));
        till().dispose();
        const int before = changed.size();
        till().add(item(8));
        QTest::qWait(400);
        QCOMPARE(changed.size(), before);
        QCOMPARE(service().requestsTo(QStringLiteral("/pos/quote")).size(), 0);
    }
};

// Runs without a GUI application; the event loop still runs for the timers and network replies the
// tests wait on.
QTEST_GUILESS_MAIN(TillTest)
#include "tst_till.moc"

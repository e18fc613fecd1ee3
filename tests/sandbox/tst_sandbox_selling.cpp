// Selling against the real sandbox: lookups, quotes, sales recorded once per client key (also
// across a dropped reply), refusals, and the drawer shift's cash.
#include "sandbox_client.h"

#include <QUrl>

#include <cmath>

// Each slot below runs after init has reset the sandbox and signed the owner in again, so stock
// figures, sale counts and shifts start from the seeded data every time, and one slot's sales
// never reach another's.
class SandboxSelling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void find_data();
    void find();
    void findByWords_data();
    void findByWords();
    void stockIsPerWarehouse();
    void quote_data();
    void quote();
    void cartRefusals_data();
    void cartRefusals();
    void saleRepeatedWithOneKeyIsRecordedOnce();
    void dropAfterCommitThenRetry();
    void closedConnectionRecordsNothing();
    void aKeyBelongsToItsFirstUser_data();
    void aKeyBelongsToItsFirstUser();
    void missingDestination_data();
    void missingDestination();
    void shiftOpenedSoldIntoAndClosed();
    void shiftConflictsAndRequiredSwitch();
    void drawerExpectsEveryCashMove();
    void customers();

private:
    // Finds a good through the till search by its SKU in the given warehouse and returns that
    // entry, or JSON null when no entry carries the variant id.
    json item(std::int64_t variantId, int warehouse = 1) const;
    // Counts sale invoices by walking the invoice list page by page until a page no longer reports
    // has_more as true.
    int saleCount() const;
    // Posts a one-line sale from warehouse 1 under the given client key. cash goes to account 1,
    // pos goes to terminal 1, and any other method goes to account 3. Members in extra are written
    // last, so they can add to or override those defaults.
    Answer sell(const std::string &key, std::int64_t variantId, double qty,
        const std::string &method = "cash", json extra = json::object()) const;

    // Started once for the whole case and reset before each test, not restarted.
    SandboxRunner m_sandbox;
    // Replaced in every init because the reset comes first, so each test works with a token issued
    // after that reset.
    Caller m_owner;
};

void SandboxSelling::initTestCase()
{
    START_SANDBOX(m_sandbox);
}

void SandboxSelling::init()
{
    QVERIFY(m_sandbox.reset());
    m_owner = {&m_sandbox, m_sandbox.signIn("owner@zelvora.test")};
    QVERIFY(!m_owner.token.isEmpty());
}

json SandboxSelling::item(std::int64_t variantId, int warehouse) const
{
    // Each good's SKU finds exactly that good.
    char sku[16];
    // The id is zero-padded to five digits, so 42 becomes "ZL-00042", which is the same form the
    // sku row of find_data searches for.
    std::snprintf(sku, sizeof sku, "ZL-%05lld", static_cast<long long>(variantId));
    const Answer found
        = m_owner.get(QStringLiteral("/pos/find?warehouse_id=%1&q=%2").arg(warehouse).arg(sku));
    // The search can return more than one entry, so only the one whose variant_id equals the asked
    // id is taken.
    for (const auto &entry : found.body["data"])
        if (entry["variant_id"] == variantId)
            return entry;
    return nullptr;
}

int SandboxSelling::saleCount() const
{
    int count = 0;
    // No upper page bound: the loop stops only on a page whose has_more is anything other than
    // true.
    for (int page = 1;; ++page) {
        const Answer answer = m_owner.get(QStringLiteral("/invoices?page=%1&type=sale").arg(page));
        count += static_cast<int>(answer.body["data"].size());
        if (answer.body["has_more"] != json(true))
            return count;
    }
}

Answer SandboxSelling::sell(const std::string &key, std::int64_t variantId, double qty,
    const std::string &method, json extra) const
{
    json body = {{"warehouse_id", 1}, {"lines", {{{"variant_id", variantId}, {"qty", qty}}}},
        {"client_key", key}, {"method", method}};
    // The destination member must match the method. missingDestination shows that the wrong kind,
    // for example a cash box given for a card sale, is refused.
    if (method == "cash")
        body["account_id"] = 1;
    else if (method == "pos")
        body["terminal_id"] = 1;
    else
        body["account_id"] = 3;
    // Applied after the defaults so a test can blank or replace the destination, for example
    // {"terminal_id": null} with method pos.
    for (const auto &[name, value] : extra.items())
        body[name] = value;
    return m_owner.post("/pos/sales", body);
}

void SandboxSelling::find_data()
{
    QTest::addColumn<QString>("query");
    // Results may hold more goods than listed; only these must be present.
    QTest::addColumn<QList<int>>("expected"); // variant ids that must be among the results

    QTest::newRow("sku") << "ZL-00042" << QList<int> {42};
    QTest::newRow("main barcode") << "6261000000429" << QList<int> {42};
    QTest::newRow("extra barcode") << "6262000000068" << QList<int> {6};
    // One code on two goods must bring back both of them, not just the first match.
    QTest::newRow("code shared by two goods") << "6260009999994" << QList<int> {10, 11};
    QTest::newRow("part of a name") << "پسته" << QList<int> {27, 75};
}

void SandboxSelling::find()
{
    QFETCH(QString, query);
    QFETCH(QList<int>, expected);
    const Answer answer = m_owner.get("/pos/find?warehouse_id=1&q=" + query);
    QCOMPARE(answer.status, 200);
    // Each expected id is searched for across all results, so order and extra matches do not
    // matter.
    for (int id : expected) {
        bool found = false;
        for (const auto &entry : answer.body["data"])
            found = found || entry["variant_id"] == id;
        QVERIFY2(found, qPrintable(QString::number(id)));
    }
    // at(0) throws on an empty result. Every row expects at least one id, so the first entry
    // exists once the loop above has passed, and its members are checked as the shape of a search
    // entry.
    const json &first = answer.body["data"].at(0);
    for (const char *member :
        {"variant_id", "name", "sku", "barcode", "barcodes", "unit", "price_rial", "stock"})
        QVERIFY2(first.contains(member), member);
    // When a good has a main barcode, it must lead the barcodes list.
    if (!first["barcode"].is_null())
        JCOMPARE(first["barcodes"].at(0), first["barcode"]);

    // A query of only a space is a blank search and must find nothing.
    QCOMPARE(m_owner.get("/pos/find?warehouse_id=1&q=%20").body["data"].size(), size_t(0));
    // An unknown warehouse is refused as a validation error, not answered with an empty list.
    QCOMPARE(m_owner.get("/pos/find?warehouse_id=99&q=x").status, 422);
}

void SandboxSelling::findByWords_data()
{
    QTest::addColumn<QString>("query");
    // The last row passes the whole phrase as one entry, so each result must hold those two words
    // side by side in that order.
    QTest::addColumn<QStringList>("words"); // every name found holds each of them

    const QStringList yoghurt {QStringLiteral("ماست"), QStringLiteral("دشت")};
    QTest::newRow("two words") << QStringLiteral("ماست دشت") << yoghurt;
    QTest::newRow("words the other way") << QStringLiteral("دشت ماست") << yoghurt;
    // Leading, trailing and repeated blanks, tabs included, must not change what is found.
    QTest::newRow("spaces around and between") << QStringLiteral("  ماست \t  دشت ") << yoghurt;
    QTest::newRow("name's own order")
        << QStringLiteral("ماست پرچرب") << QStringList {QStringLiteral("ماست پرچرب")};
}

// A name is found when it holds every word of the text, wherever each stands.
void SandboxSelling::findByWords()
{
    QFETCH(QString, query);
    QFETCH(QStringList, words);
    // The query is percent-encoded so its non-Latin letters, spaces and tabs reach the server
    // intact.
    const Answer answer = m_owner.get(
        "/pos/find?warehouse_id=1&q=" + QString::fromLatin1(QUrl::toPercentEncoding(query)));
    QCOMPARE(answer.status, 200);
    // Without this check an empty result would let the loop below pass trivially.
    QVERIFY(!answer.body["data"].empty());
    for (const auto &entry : answer.body["data"]) {
        const QString name = QString::fromStdString(entry["name"].get<std::string>());
        for (const QString &word : words)
            QVERIFY2(name.contains(word), qPrintable(name));
    }
    // Adding a word that no name holds must empty the result, which shows that every word has to
    // match and not any one of them.
    QCOMPARE(m_owner
                 .get("/pos/find?warehouse_id=1&q="
                     + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("ماست ناپیدا"))))
                 .body["data"]
                 .size(),
        size_t(0));
}

void SandboxSelling::stockIsPerWarehouse()
{
    // Good 18 is sold ahead of a delivery in the central warehouse.
    JCOMPARE(item(18, 2)["stock"], json(-2));
    // Warehouse 1 must report its own stock for the same good, not the central figure.
    QVERIFY(item(18, 1)["stock"] != item(18, 2)["stock"]);
}

void SandboxSelling::quote_data()
{
    QTest::addColumn<double>("qty");
    QTest::addColumn<QString>("discountMember");
    QTest::addColumn<double>("discountValue");
    // For a fixed amount the expected discount is the value itself. A share of 1.0 on the
    // fixed-above-subtotal row expects the discount to stop at the whole subtotal, leaving a VAT
    // and total of 0.
    QTest::addColumn<double>("discountShare"); // of the subtotal; -1 for a fixed amount

    QTest::newRow("no discount") << 2.0 << "" << 0.0 << 0.0;
    QTest::newRow("ten percent") << 3.0 << "discount_percent" << 10.0 << 0.10;
    QTest::newRow("zero percent") << 1.0 << "discount_percent" << 0.0 << 0.0;
    QTest::newRow("fixed rials") << 2.0 << "discount_rial" << 50000.0 << -1.0;
    QTest::newRow("fixed above the subtotal") << 1.0 << "discount_rial" << 1e12 << 1.0;
    QTest::newRow("fractional quantity") << 1.25 << "" << 0.0 << 0.0;
}

void SandboxSelling::quote()
{
    QFETCH(double, qty);
    QFETCH(QString, discountMember);
    QFETCH(double, discountValue);
    QFETCH(double, discountShare);

    // The unit price is read from the search rather than written in, so the expected figures
    // follow whatever price the seed gives good 7.
    const std::int64_t price = item(7)["price_rial"].get<std::int64_t>();
    json body = {{"warehouse_id", 1}, {"lines", {{{"variant_id", 7}, {"qty", qty}}}}};
    if (!discountMember.isEmpty())
        body[discountMember.toStdString()] = discountValue;
    const Answer answer = m_owner.post("/pos/quote", body);
    QCOMPARE(answer.status, 200);

    // The subtotal is rounded to whole rials. For a price of 80000 and qty 3 at ten percent, the
    // subtotal is 240000 and the discount 24000, VAT is llround(216000 × 0.10) = 21600, and the
    // total is 237600.
    const auto subtotal = static_cast<std::int64_t>(std::llround(price * qty));
    const auto discount = discountShare < 0
        ? static_cast<std::int64_t>(discountValue)
        : static_cast<std::int64_t>(std::llround(subtotal * discountShare));
    // VAT is ten percent of the amount after discount, rounded to the nearest rial.
    const auto vat = static_cast<std::int64_t>(std::llround((subtotal - discount) * 0.10));
    JCOMPARE(answer.body["subtotal_rial"], json(subtotal));
    // The server reports the discount under extra_rial.
    JCOMPARE(answer.body["extra_rial"], json(discount));
    JCOMPARE(answer.body["vat_rial"], json(vat));
    JCOMPARE(answer.body["total_rial"], json(subtotal - discount + vat));
}

void SandboxSelling::cartRefusals_data()
{
    // field names the member whose first error must carry a Persian message.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");

    QTest::newRow("no lines") << QByteArray(R"({"warehouse_id":1,"lines":[]})") << "lines";
    QTest::newRow("zero quantity")
        << QByteArray(R"({"warehouse_id":1,"lines":[{"variant_id":1,"qty":0}]})") << "lines";
    QTest::newRow("unknown good") << QByteArray(
        R"({"warehouse_id":1,"lines":[{"variant_id":999999,"qty":1}]})")
                                  << "lines";
    QTest::newRow("percent above 100") << QByteArray(
        R"({"warehouse_id":1,"lines":[{"variant_id":1,"qty":1}],"discount_percent":150})")
                                       << "discount_percent";
    QTest::newRow("no warehouse") << QByteArray(R"({"lines":[{"variant_id":1,"qty":1}]})")
                                  << "warehouse_id";
}

void SandboxSelling::cartRefusals()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, field);
    // The same cart must be refused both as a quote and as a sale. The sale-only members are added
    // so the refusal comes from the named field and not from a missing destination or key.
    for (const char *path : {"/pos/quote", "/pos/sales"}) {
        // Parsed again on each pass so the members added for one path start from the row's raw
        // body.
        json cart = parseBody(body);
        cart["client_key"] = "refused";
        cart["method"] = "cash";
        cart["account_id"] = 1;
        const Answer answer = m_owner.post(path, cart);
        QCOMPARE(answer.status, 422);
        QVERIFY2(hasPersian(firstError(answer.body, field.toUtf8().constData())),
            answer.body.dump().c_str());
    }
    // 27 is the sale count of the freshly reset seed, so none of the refused carts may have been
    // recorded.
    QCOMPARE(saleCount(), 27);
}

void SandboxSelling::saleRepeatedWithOneKeyIsRecordedOnce()
{
    // Stock of both goods is read first so the test can show which cart was actually sold.
    const double before = item(5)["stock"].get<double>();
    const json otherBefore = item(9)["stock"];
    const int sales = saleCount();

    const Answer first = sell("same-key", 5, 2);
    QCOMPARE(first.status, 200);
    const json &invoice = first.body["invoice"];
    JCOMPARE(invoice["type"], json("sale"));
    JCOMPARE(invoice["status"], json("paid"));
    JCOMPARE(invoice["remaining_rial"], json(0));
    QVERIFY(hasPersian(first.body["message"].get<std::string>()));

    // Even with another cart behind it, the key decides.
    const Answer second = sell("same-key", 9, 7);
    QCOMPARE(second.status, 200);
    JCOMPARE(second.body, first.body);

    // Two requests, one sale.
    QCOMPARE(saleCount(), sales + 1);
    JCOMPARE(item(5)["stock"], json(before - 2));
    JCOMPARE(item(9)["stock"], otherBefore); // the repeat's own cart was not sold
}

// The sandbox records the sale and then drops the reply, so the till never learns the outcome. The
// test checks that a retry with the same key returns the recorded sale instead of selling again.
void SandboxSelling::dropAfterCommitThenRetry()
{
    const double before = item(5)["stock"].get<double>();
    const int sales = saleCount();
    // Arms the drop for the next sale request only; the retry below gets a normal reply.
    QVERIFY(m_sandbox.dropAfterCommit("/pos/sales"));

    const Answer lost = sell("dropped-key", 5, 1);
    QCOMPARE(lost.status, 0); // the line dropped: the till cannot tell whether it was recorded
    // The sale exists even though its reply was lost.
    QCOMPARE(saleCount(), sales + 1);

    const Answer retry = sell("dropped-key", 5, 1);
    QCOMPARE(retry.status, 200);
    QCOMPARE(saleCount(), sales + 1);
    // Stock fell by one unit for the two attempts together.
    JCOMPARE(item(5)["stock"], json(before - 1));

    const Answer next = sell("next-key", 5, 1);
    // A new key is sold as a new invoice, so the key check does not block later sales.
    QVERIFY(next.body["invoice"]["id"] != retry.body["invoice"]["id"]);
}

void SandboxSelling::closedConnectionRecordsNothing()
{
    const double before = item(5)["stock"].get<double>();
    // Here the connection is closed before anything is recorded, unlike dropAfterCommitThenRetry
    // where the sale went through.
    QVERIFY(m_sandbox.closeWithoutReply("/pos/sales", 1, "POST"));
    QCOMPARE(sell("closed-key", 5, 1).status, 0);
    JCOMPARE(item(5)["stock"], json(before));
    // Reusing the same key succeeds because the closed attempt left no record under it.
    QCOMPARE(sell("closed-key", 5, 1).status, 200); // the fault was for one request only
}

// Another account that sends a key already used gets neither the first user's record back nor
// a record of its own; the first user's repeat still gets its reply.
void SandboxSelling::aKeyBelongsToItsFirstUser_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // Each row is a request that takes a client key. The first user sends it, then a second
    // account sends the same body under the same key.
    QTest::newRow("sale") << "/pos/sales"
                          << QByteArray(R"({"warehouse_id":1,"lines":[{"variant_id":5,"qty":1}],)"
                                        R"("client_key":"shared","method":"cash","account_id":1})");
    QTest::newRow("payment") << "/payments"
                             << QByteArray(R"({"client_key":"shared","direction":"receive",)"
                                           R"("contact_id":2,"amount_rial":1000,)"
                                           R"("method":"cash","account_id":1})");
    // The lines are left empty here and filled in at run time, since the line id has to be read
    // from invoice 4.
    QTest::newRow("return")
        << "/invoices/4/return"
        << QByteArray(R"({"client_key":"shared","refund":true,"account_id":1,"lines":[]})");
}

void SandboxSelling::aKeyBelongsToItsFirstUser()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    json request = json::parse(body.toStdString());
    // A return must name a real invoice line, so the first line of invoice 4 is returned in a
    // quantity of 1.
    if (path.endsWith(QLatin1String("/return")))
        request["lines"]
            = {{{"line_id", m_owner.get("/invoices/4").body["lines"][0]["line_id"]}, {"qty", 1}}};
    const Answer first = m_owner.post(path, request);
    QCOMPARE(first.status, 200);
    // The books snapshot comes from the sandbox's control endpoint and shows whether the refused
    // request wrote anything.
    const auto books = [this] { return m_sandbox.control("GET", "/books").body; };
    const QByteArray before = books();

    // A second seeded account, signed in alongside the owner, sends the identical request under
    // the same key.
    const Caller other {&m_sandbox, m_sandbox.signIn("rial@zelvora.test")};
    QVERIFY(!other.token.isEmpty());
    const Answer reused = other.post(path, request);
    // The reused key is refused as a conflict rather than replayed or recorded again.
    QCOMPARE(reused.status, 409);
    QVERIFY2(hasPersian(reused.body.value("message", "")), reused.body.dump().c_str());
    QVERIFY(!reused.body.contains("invoice") && !reused.body.contains("payment"));
    // Byte-for-byte unchanged books show the refused request left no trace.
    QCOMPARE(books(), before);

    const Answer again = m_owner.post(path, request);
    QCOMPARE(again.status, 200);
    // The first user's repeat is still replayed with the original body.
    JCOMPARE(again.body, first.body);
}

void SandboxSelling::missingDestination_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("member");
    QTest::newRow("cash") << "cash"
                          << "account_id";
    QTest::newRow("card") << "card"
                          << "account_id";
    QTest::newRow("transfer") << "bank_transfer"
                              << "account_id";
    QTest::newRow("terminal") << "pos"
                              << "terminal_id";
}

void SandboxSelling::missingDestination()
{
    QFETCH(QString, method);
    QFETCH(QString, member);
    const int sales = saleCount();
    // Both a null destination and the number 12345 must be refused with an error on that member,
    // for every method.
    for (const json &value : {json(nullptr), json(12345)}) {
        const Answer answer
            = sell("no-destination", 5, 1, method.toStdString(), {{member.toStdString(), value}});
        QCOMPARE(answer.status, 422);
        QVERIFY(hasPersian(firstError(answer.body, member.toUtf8().constData())));
    }
    // A cash box is not a bank account.
    if (method == "card")
        QCOMPARE(sell("wrong-kind", 5, 1, "card", {{"account_id", 1}}).status, 422);
    // None of the refused attempts may have been recorded.
    QCOMPARE(saleCount(), sales);
}

void SandboxSelling::shiftOpenedSoldIntoAndClosed()
{
    // After the reset no shift is open and shifts are not required.
    const Answer none = m_owner.get("/pos/shift");
    QCOMPARE(none.status, 200);
    QVERIFY(none.body["data"].is_null());
    JCOMPARE(none.body["required"], json(false));

    // Until something is sold, the expected cash equals the opening float.
    const Answer opened = m_owner.post("/pos/shift/open", {{"opening_cash_rial", 2000000}});
    QCOMPARE(opened.status, 200);
    JCOMPARE(opened.body["data"]["opening_cash_rial"], json(2000000));
    JCOMPARE(opened.body["data"]["expected_cash_rial"], json(2000000));

    const auto cashA = sell("shift-a", 5, 2).body["invoice"]["total_rial"].get<std::int64_t>();
    const auto cashB = sell("shift-b", 7, 1.5).body["invoice"]["total_rial"].get<std::int64_t>();
    // Card and terminal sales still count toward sales_count, which is 4 below, but add nothing to
    // cash_sales_rial.
    QCOMPARE(sell("shift-card", 8, 1, "card").status, 200); // not cash: not in the drawer
    QCOMPARE(sell("shift-pos", 8, 1, "pos").status, 200);

    const json open = m_owner.get("/pos/shift").body["data"];
    JCOMPARE(open["cash_sales_rial"], json(cashA + cashB));
    JCOMPARE(open["expected_cash_rial"], json(2000000 + cashA + cashB));
    JCOMPARE(open["sales_count"], json(4));
    QVERIFY(open["closed_at"].is_null());

    // Counting 30000 less than expected gives a difference of counted minus expected, which is
    // -30000.
    const std::int64_t counted = 2000000 + cashA + cashB - 30000;
    const Answer closed = m_owner.post("/pos/shift/close", {{"counted_cash_rial", counted}});
    QCOMPARE(closed.status, 200);
    JCOMPARE(closed.body["data"]["counted_cash_rial"], json(counted));
    JCOMPARE(closed.body["data"]["difference_rial"], json(-30000));
    QVERIFY(closed.body["data"]["closed_at"].is_string());
    // Once closed, the shift is no longer the current one.
    QVERIFY(m_owner.get("/pos/shift").body["data"].is_null());
}

// The drawer expects the float plus every cash that came in less every cash that went out while
// the shift was open, not the cash sales alone: a void that keeps the money on account leaves it
// in the drawer, refunds of voids and returns and payments for invoices move it.
void SandboxSelling::drawerExpectsEveryCashMove()
{
    QCOMPARE(m_owner.post("/pos/shift/open", {{"opening_cash_rial", 1000000}}).status, 200);
    // drawer is the test's own running figure of what the shift should expect, compared with the
    // server after each step.
    std::int64_t drawer = 1000000;
    const auto expected = [this] {
        return m_owner.get("/pos/shift").body["data"]["expected_cash_rial"].get<std::int64_t>();
    };
    const auto total = [](const Answer &answer) {
        return answer.body["invoice"]["total_rial"].get<std::int64_t>();
    };
    const auto voidWith = [this](const Answer &sale, const std::string &handling) {
        return m_owner
            .post(QStringLiteral("/invoices/%1/void")
                      .arg(sale.body["invoice"]["id"].get<std::int64_t>()),
                {{"reason", "اشتباه"}, {"payment_handling", handling}})
            .status;
    };

    // The sale is tied to contact 2 so that a void can keep its money on that contact's account.
    const Answer kept = sell("kept", 5, 2, "cash", {{"contact_id", 2}});
    // The voided sale's cash stays counted because the void below keeps it on account.
    drawer += total(kept);
    QCOMPARE(voidWith(kept, "keep_on_account"), 200);
    QCOMPARE(expected(), drawer);

    // This sale's cash comes in and its refund goes out, so drawer is left as it was.
    const Answer refunded = sell("refunded", 7, 1);
    QCOMPARE(voidWith(refunded, "refund"), 200);
    QCOMPARE(expected(), drawer);

    const Answer returned = sell("returned", 8, 3);
    // Three units come in as cash, and one of them is refunded by the return below.
    drawer += total(returned);
    const QString path
        = QStringLiteral("/invoices/%1").arg(returned.body["invoice"]["id"].get<std::int64_t>());
    const Answer back = m_owner.post(path + "/return",
        {{"client_key", "back"}, {"refund", true}, {"account_id", 1},
            {"lines", {{{"line_id", m_owner.get(path).body["lines"][0]["line_id"]}, {"qty", 1}}}}});
    QCOMPARE(back.status, 200);
    // The return's own invoice total is the refunded cash, so it comes out of the drawer.
    drawer -= total(back);
    QCOMPARE(expected(), drawer);

    const auto pay = [this](const std::string &key, const std::string &direction,
                         std::int64_t amount, const std::string &method, int account) {
        return m_owner
            .post("/payments",
                {{"client_key", key}, {"direction", direction}, {"contact_id", 2},
                    {"amount_rial", amount}, {"method", method}, {"account_id", account}})
            .status;
    };
    QCOMPARE(pay("in", "receive", 500000, "cash", 1), 200);
    QCOMPARE(pay("out", "pay", 120000, "cash", 1), 200);
    QCOMPARE(pay("bank", "receive", 70000, "bank_transfer", 3), 200); // not in the drawer
    // Cash received adds and cash paid subtracts, a net of +380000. The bank transfer to account 3
    // is left out.
    drawer += 500000 - 120000;
    QCOMPARE(expected(), drawer);

    // Counted as expected, the close records no difference.
    const Answer closed = m_owner.post("/pos/shift/close", {{"counted_cash_rial", drawer}});
    QCOMPARE(closed.status, 200);
    JCOMPARE(closed.body["data"]["difference_rial"], json(0));
    JCOMPARE(closed.body["data"]["expected_cash_rial"], json(drawer));
}

void SandboxSelling::shiftConflictsAndRequiredSwitch()
{
    // Closing with no open shift is a conflict, not a validation error.
    const Answer closeNone = m_owner.post("/pos/shift/close", {{"counted_cash_rial", 0}});
    QCOMPARE(closeNone.status, 409);
    QVERIFY(hasPersian(closeNone.body["message"].get<std::string>()));
    // A non-numeric opening float is a validation error.
    QCOMPARE(m_owner.post("/pos/shift/open", {{"opening_cash_rial", "many"}}).status, 422);

    // With shift_required on, a sale without an open shift is refused.
    QVERIFY(m_sandbox.setSwitch("shift_required", true));
    JCOMPARE(m_owner.get("/pos/shift").body["required"], json(true));
    const Answer refused = sell("needs-shift", 5, 1);
    QCOMPARE(refused.status, 409);
    QVERIFY(hasPersian(refused.body["message"].get<std::string>()));

    QCOMPARE(m_owner.post("/pos/shift/open", {{"opening_cash_rial", 0}}).status, 200);
    // A second open while one is already open is a conflict.
    QCOMPARE(m_owner.post("/pos/shift/open", {{"opening_cash_rial", 0}}).status, 409);
    // The same key that was refused above now sells, so a refused sale does not use up its key.
    QCOMPARE(sell("needs-shift", 5, 1).status, 200);

    // With shifts switched off, the shift endpoint no longer exists.
    QVERIFY(m_sandbox.setSwitch("shifts", false));
    QCOMPARE(m_owner.get("/pos/shift").status, 404);
}

void SandboxSelling::customers()
{
    // An empty query lists customers; more than ten are needed to find one of each kind below.
    const Answer all = m_owner.get("/pos/customers?q=");
    QCOMPARE(all.status, 200);
    QVERIFY(all.body["data"].size() > 10);
    json withMobile, withoutMobile;
    // Keeps the first customer that has a mobile and the first that has none.
    for (const auto &c : all.body["data"]) {
        if (c["mobile"].is_string() && withMobile.is_null())
            withMobile = c;
        if (c["mobile"].is_null() && withoutMobile.is_null())
            withoutMobile = c;
    }
    QVERIFY(!withMobile.is_null() && !withoutMobile.is_null());

    const Answer byMobile = m_owner.get("/pos/customers?q=" + qs(withMobile["mobile"]));
    // A search by mobile must rank that customer first.
    JCOMPARE(byMobile.body["data"].at(0)["id"], withMobile["id"]);
    const Answer byName = m_owner.get("/pos/customers?q=" + qs(withoutMobile["name"]));
    bool found = false;
    // A name can be shared, so the search by name only has to include the customer somewhere.
    for (const auto &c : byName.body["data"])
        found = found || c["id"] == withoutMobile["id"];
    QVERIFY(found);
}

QTEST_GUILESS_MAIN(SandboxSelling)
#include "tst_sandbox_selling.moc"

// The price list endpoint against the real sandbox: whole walks, deltas by marker, removals,
// and the "not offered" switch.
#include "sandbox_client.h"

#include <map>
#include <set>

namespace {

// Checks the EAN-13 check digit. The first twelve characters must be digits, weighted 1 at even
// indexes and 3 at odd ones, and the thirteenth must equal (10 - sum % 10) % 10. The outer modulo
// turns a sum ending in 0 into check digit 0, so twelve zeros need a final '0'. A non-digit last
// character cannot match, because the right side is always 0 to 9.
bool validEan13(const std::string &code)
{
    if (code.size() != 13)
        return false;
    int sum = 0;
    for (size_t i = 0; i < 12; ++i) {
        if (code[i] < '0' || code[i] > '9')
            return false;
        sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    return code[12] - '0' == (10 - sum % 10) % 10;
}

// Result of walking all pages of one catalogue request. asOf is the marker from the first page,
// empty when that page had none; pages counts the requests made; items holds every data entry in
// arrival order.
struct Walk
{
    std::string asOf;
    int pages = 0;
    std::vector<json> items;
};

} // namespace

class SandboxCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void wholeWalkOfTheDemoSeed();
    void deltaAfterASaleShowsTheNewStock();
    void removalArrivesAsGone();
    void priceEditMovesTheMarker();
    void deltaAcrossPages();
    void staleMarkerAsksForAWholeReload();
    void switchedOffAnswers404();

private:
    // Walks every page; since empty means a whole reload.
    Walk walk(int warehouse, const std::string &since = {}) const;

    SandboxRunner m_sandbox;
    Caller m_owner;
};

void SandboxCatalogue::initTestCase()
{
    START_SANDBOX(m_sandbox);
}

void SandboxCatalogue::init()
{
    // Each test starts from the reset sandbox with a fresh owner sign-in, so markers, stock and
    // deletions from one test do not reach the next.
    QVERIFY(m_sandbox.reset());
    m_owner = {&m_sandbox, m_sandbox.signIn("owner@zelvora.test")};
}

// Follows the "next" cursor from after=0 until it comes back null. Any non-200 page, or a cursor
// that does not grow, returns an empty Walk with zero pages and no items, so callers' size checks
// fail instead of the loop spinning forever.
Walk SandboxCatalogue::walk(int warehouse, const std::string &since) const
{
    Walk result;
    std::int64_t after = 0;
    for (;;) {
        QString path
            = QStringLiteral("/pos/catalogue?warehouse_id=%1&after=%2").arg(warehouse).arg(after);
        if (!since.empty())
            path += "&since=" + QUrl::toPercentEncoding(qs(since));
        const Answer page = m_owner.get(path);
        if (page.status != 200) {
            qWarning("page after %lld: %d", static_cast<long long>(after), page.status);
            return {};
        }
        // The post-increment tests the old count, so asOf is read from the first page only; a
        // non-string as_of, such as null, leaves it empty.
        if (result.pages++ == 0)
            result.asOf
                = page.body["as_of"].is_string() ? page.body["as_of"].get<std::string>() : "";
        for (const auto &entry : page.body["data"])
            result.items.push_back(entry);
        if (page.body["next"].is_null())
            return result;
        const auto next = page.body["next"].get<std::int64_t>();
        if (next <= after) {
            qWarning("cursor did not advance");
            return {};
        }
        after = next;
    }
}

void SandboxCatalogue::wholeWalkOfTheDemoSeed()
{
    const Walk whole = walk(1);
    // 3000 goods in 6 requests is 500 per page on average.
    QCOMPARE(whole.items.size(), size_t(3000));
    QCOMPARE(whole.pages, 6);
    QVERIFY(!whole.asOf.empty());

    std::set<std::int64_t> ids;
    std::map<std::string, int> codeUse;
    int zero = 0, fractional = 0, severalCodes = 0, noCode = 0;
    std::int64_t last = 0;
    for (const auto &item : whole.items) {
        const auto id = item["variant_id"].get<std::int64_t>();
        // Strictly rising ids across the whole walk also rule out a good repeated at a page
        // boundary.
        QVERIFY(id > last); // pages come in id order, each good once
        last = id;
        ids.insert(id);
        QVERIFY(hasPersian(item["name"].get<std::string>()));
        QVERIFY(item["unit"].is_string() && hasPersian(item["unit"].get<std::string>()));
        QVERIFY(item["sku"].is_string());
        QVERIFY(item["price_rial"].get<std::int64_t>() > 0);
        const double stock = item["stock"].get<double>();
        zero += stock == 0;
        // Truncating to an integer and back changes only fractional stock: 3.5 becomes 3 and
        // counts, while 4.0 stays 4 and does not.
        fractional += stock != static_cast<double>(static_cast<std::int64_t>(stock));
        // The single barcode member mirrors the list: null when the list is empty, otherwise its
        // first entry.
        if (item["barcodes"].empty()) {
            ++noCode;
            QVERIFY(item["barcode"].is_null());
        } else {
            JCOMPARE(item["barcodes"].at(0), item["barcode"]);
        }
        severalCodes += item["barcodes"].size() > 1;
        for (const auto &code : item["barcodes"]) {
            QVERIFY2(validEan13(code.get<std::string>()), code.dump().c_str());
            ++codeUse[code.get<std::string>()];
        }
    }
    QVERIFY(zero > 0);
    QVERIFY(fractional > 0);
    QVERIFY(severalCodes > 0);
    QVERIFY(noCode > 0);
    // codeUse counts each code over all goods, so exactly one code may appear more than once in
    // the whole walk.
    int shared = 0;
    for (const auto &[code, uses] : codeUse)
        shared += uses > 1;
    QCOMPARE(shared, 1);

    // The same walk for the other warehouse has the same goods with their own stock.
    const Walk central = walk(2);
    QCOMPARE(central.items.size(), whole.items.size());
    // Index 17 names the same good in both walks only because both arrive in variant id order.
    QVERIFY(central.items[17]["stock"] != whole.items[17]["stock"]);
}

void SandboxCatalogue::deltaAfterASaleShowsTheNewStock()
{
    const Walk whole = walk(1);
    const json before = whole.items[4]; // good 5
    // Right after a whole walk, its own marker yields an empty delta, so the single entry checked
    // below can only come from the sale.
    QVERIFY(walk(1, whole.asOf).items.empty());

    const Answer sale = m_owner.post("/pos/sales",
        {{"warehouse_id", 1}, {"lines", {{{"variant_id", 5}, {"qty", 2}}}},
            {"client_key", "delta-sale"}, {"method", "cash"}, {"account_id", 1}});
    QCOMPARE(sale.status, 200);

    const Walk delta = walk(1, whole.asOf);
    QCOMPARE(delta.items.size(), size_t(1));
    JCOMPARE(delta.items[0]["variant_id"], json(5));
    // Selling qty 2 lowers the stock by exactly 2 while the price stays as it was.
    JCOMPARE(delta.items[0]["stock"], json(before["stock"].get<double>() - 2));
    JCOMPARE(delta.items[0]["price_rial"], before["price_rial"]);
    // The delta carries a new marker, and asking from it again finds nothing newer.
    QVERIFY(delta.asOf != whole.asOf);
    QVERIFY(walk(1, delta.asOf).items.empty());
}

void SandboxCatalogue::removalArrivesAsGone()
{
    const Walk whole = walk(1);
    QCOMPARE(m_sandbox.control("DELETE", "/variants/42").status, 200);

    const Walk delta = walk(1, whole.asOf);
    QCOMPARE(delta.items.size(), size_t(1));
    // A deleted good comes back in the delta as only its id and a gone flag, with no other
    // members.
    JCOMPARE(delta.items[0], json({{"variant_id", 42}, {"gone", true}}));

    const Walk after = walk(1);
    // A whole walk after the deletion has one good fewer, and that good can no longer be found by
    // its code or sold.
    QCOMPARE(after.items.size(), size_t(2999));
    QCOMPARE(m_owner.get("/pos/find?warehouse_id=1&q=ZL-00042").body["data"].size(), size_t(0));
    const Answer sale = m_owner.post("/pos/sales",
        {{"warehouse_id", 1}, {"lines", {{{"variant_id", 42}, {"qty", 1}}}},
            {"client_key", "gone-sale"}, {"method", "cash"}, {"account_id", 1}});
    QCOMPARE(sale.status, 422);
}

void SandboxCatalogue::priceEditMovesTheMarker()
{
    const Walk whole = walk(1);
    QCOMPARE(m_sandbox.control("POST", "/variants/2500", R"({"price_rial": 777000})").status, 200);
    QCOMPARE(m_sandbox.control("POST", "/variants/7", R"({"stock": {"1": 3.5}})").status, 200);

    const Walk delta = walk(1, whole.asOf);
    // Delta entries come in variant id order, so good 7 (stock edit) precedes good 2500 (price
    // edit).
    QCOMPARE(delta.items.size(), size_t(2));
    JCOMPARE(delta.items[0]["variant_id"], json(7));
    JCOMPARE(delta.items[0]["stock"], json(3.5));
    JCOMPARE(delta.items[1]["price_rial"], json(777000));
}

void SandboxCatalogue::deltaAcrossPages()
{
    // A second sandbox with two goods per page forces the delta to span several pages.
    SandboxRunner::Options options;
    options.extraArgs = QStringList {"--page-size", "2"};
    SandboxRunner small(options);
    START_SANDBOX(small);
    const Caller owner {&small, small.signIn("owner@zelvora.test")};
    // The marker is taken before the edits, so all five changes fall after it.
    const std::string marker
        = owner.get("/pos/catalogue?warehouse_id=1&after=0").body["as_of"].get<std::string>();
    for (int id : {11, 300, 1200, 2999})
        QCOMPARE(
            small.control("POST", QStringLiteral("/variants/%1").arg(id), R"({"price_rial": 5000})")
                .status,
            200);
    QCOMPARE(small.control("DELETE", "/variants/2000").status, 200);

    std::vector<std::int64_t> seen;
    std::int64_t after = 0;
    int pages = 0;
    for (;;) {
        ++pages;
        const Answer page
            = owner.get(QStringLiteral("/pos/catalogue?warehouse_id=1&after=%1&since=%2")
                            .arg(after)
                            .arg(QUrl::toPercentEncoding(qs(marker))));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body["data"].size() <= 2);
        for (const auto &entry : page.body["data"])
            seen.push_back(entry["variant_id"].get<std::int64_t>());
        if (page.body["next"].is_null())
            break;
        after = page.body["next"].get<std::int64_t>();
    }
    // Four price edits and one deletion give five entries; at two per page that is pages of two,
    // two and one.
    QCOMPARE(pages, 3); // two, two and one
    // The deleted good 2000 still appears, in id order between the edited ones.
    QCOMPARE(seen, (std::vector<std::int64_t> {11, 300, 1200, 2000, 2999}));
}

void SandboxCatalogue::staleMarkerAsksForAWholeReload()
{
    const Walk whole = walk(1);
    // After a reset the earlier marker no longer matches the data; a fresh token is signed in, as
    // init does.
    QVERIFY(m_sandbox.reset());
    m_owner.token = m_sandbox.signIn("owner@zelvora.test");
    // Each unusable marker, whether stale or malformed, still answers 200 but with a null as_of,
    // the sign that a whole reload is needed.
    for (const std::string &marker : {whole.asOf, std::string("nonsense"), std::string("1-2-3")}) {
        const Answer page = m_owner.get(
            "/pos/catalogue?warehouse_id=1&after=0&since=" + QUrl::toPercentEncoding(qs(marker)));
        QCOMPARE(page.status, 200);
        QVERIFY2(page.body["as_of"].is_null(), marker.c_str());
    }
}

void SandboxCatalogue::switchedOffAnswers404()
{
    QVERIFY(m_sandbox.setSwitch("catalogue", false));
    // With the switch off the endpoint answers 404; on again it answers 200, and a request without
    // warehouse_id is refused with 422 even then.
    QCOMPARE(m_owner.get("/pos/catalogue?warehouse_id=1&after=0").status, 404);
    QVERIFY(m_sandbox.setSwitch("catalogue", true));
    QCOMPARE(m_owner.get("/pos/catalogue?warehouse_id=1&after=0").status, 200);
    QCOMPARE(m_owner.get("/pos/catalogue?after=0").status, 422);
}

QTEST_GUILESS_MAIN(SandboxCatalogue)
#include "tst_sandbox_catalogue.moc"

// A bounded random client against every route the till uses: malformed JSON, wrong types, huge
// bodies, unknown ids, SQL text in the parameters and requests cut short, among well-formed sales,
// returns and voids. Every answer is a 2xx or a 4xx with a message, never a 5xx or a dropped
// connection, and afterwards the books hold: each good's stock in each warehouse is what it was
// less what the recorded sales keep out, and every invoice has sane figures.
#include "sandbox_client.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

#include <cmath>
#include <map>
#include <set>

namespace {

struct Route
{
    QByteArray method;
    QString path;
    json body; // a well-formed body to spoil; null for GET
};

const std::vector<Route> &routes()
{
    static const std::vector<Route> all = {
        {"POST", "/auth/login", {{"email", "owner@zelvora.test"}, {"password", "wrong"}}},
        {"GET", "/me", nullptr},
        {"GET", "/pos/setup", nullptr},
        {"GET", "/pos/find?warehouse_id={1}&q={2}", nullptr},
        {"GET", "/pos/catalogue?warehouse_id={1}&after={2}", nullptr},
        {"GET", "/pos/catalogue?warehouse_id={1}&since={2}", nullptr},
        {"GET", "/pos/customers?q={2}", nullptr},
        {"POST", "/pos/quote",
            {{"warehouse_id", 1}, {"lines", json::array({{{"variant_id", 42}, {"qty", 1}}})}}},
        {"POST", "/pos/sales",
            {{"client_key", "k"}, {"warehouse_id", 1}, {"method", "cash"}, {"account_id", 1},
                {"lines", json::array({{{"variant_id", 42}, {"qty", 1}}})}}},
        {"GET", "/pos/shift", nullptr},
        {"POST", "/pos/shift/open", {{"opening_cash_rial", 0}}},
        {"POST", "/pos/shift/close", {{"counted_cash_rial", 0}}},
        {"GET", "/invoices?page={1}&q={2}", nullptr},
        {"GET", "/invoices/{1}", nullptr},
        {"GET", "/invoices/{1}/pdf", nullptr},
        {"POST", "/invoices/{1}/void", {{"reason", "x"}, {"payment_handling", "keep_on_account"}}},
        {"POST", "/invoices/{1}/return",
            {{"client_key", "r"}, {"refund", true},
                {"lines", json::array({{{"line_id", 1}, {"qty", "1"}}})}}},
        {"GET", "/payments/setup", nullptr},
        {"GET", "/payments/contacts?q={2}", nullptr},
        {"GET", "/payments/open?contact_id={1}&direction={2}", nullptr},
        {"POST", "/payments",
            {{"client_key", "p"}, {"direction", "receive"}, {"contact_id", 2},
                {"amount_rial", 1000}, {"method", "cash"}, {"account_id", 1}}},
        {"GET", "/app/release", nullptr},
    };
    return all;
}

class Random
{
public:
    explicit Random(quint32 seed)
        : m_generator(seed)
    {
    }
    int below(int n) { return int(m_generator.bounded(n)); }
    template <typename T> const T &pick(const std::vector<T> &from)
    {
        return from[size_t(below(int(from.size())))];
    }

    // An id or a query value that the service does not expect.
    QString oddValue()
    {
        static const std::vector<QString> values = {QStringLiteral("1"), QStringLiteral("999999"),
            QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("9223372036854775807"),
            QStringLiteral("99999999999999999999"), QStringLiteral("1.5"), QStringLiteral("abc"),
            QStringLiteral("' OR 1=1; DROP TABLE invoices; --"), QStringLiteral("\" OR \"\"=\""),
            QStringLiteral("%00"), QStringLiteral("شیر"), QStringLiteral("۱۲۳"), QString(),
            QString(5000, QLatin1Char('9'))};
        return pick(values);
    }

    json oddJson()
    {
        static const std::vector<json> values
            = {"text", -1, 1e300, nullptr, json::array(), json::object(), true, "' OR 1=1 --",
                std::string(100000, 'x'), json::parse("9223372036854775808"),
                json::parse("9223372036854775807"), json::array({json::object()}), -0.0, "۱٫۵",
                "inf", "nan", "1e308", 3e13, 1e-300, "0x1p3"};
        return pick(values);
    }

    // A spoiled copy of a good body, as bytes.
    QByteArray spoil(json body)
    {
        switch (below(8)) {
        case 0: { // a member's value of the wrong type
            if (!body.empty()) {
                auto it = body.begin();
                std::advance(it, below(int(body.size())));
                *it = oddJson();
            }
            break;
        }
        case 1: // a member missing
            if (!body.empty())
                body.erase(std::next(body.begin(), below(int(body.size()))));
            break;
        case 2: { // cut short
            const std::string text = body.dump();
            return QByteArray::fromStdString(text.substr(0, size_t(below(int(text.size())))));
        }
        case 3: { // bytes that are not JSON, some not UTF-8
            QByteArray noise(below(200) + 1, Qt::Uninitialized);
            for (char &c : noise)
                c = char(below(256));
            return noise;
        }
        case 4: // a large body
            return QByteArray(2 * 1024 * 1024, '[');
        case 5: // a line of the wrong shape
            if (body.contains("lines"))
                body["lines"] = json::array({oddJson()});
            else
                body["extra"] = oddJson();
            break;
        case 6: // a member of a line, such as its quantity, of the wrong type or an odd value
            if (body.contains("lines")) {
                json &line = body["lines"][0];
                auto it = line.begin();
                std::advance(it, below(int(line.size())));
                *it = oddJson();
            }
            break;
        default: // the body as sent
            break;
        }
        return QByteArray::fromStdString(body.dump());
    }

private:
    QRandomGenerator m_generator;
};

// A good in a warehouse.
using Place = std::pair<qint64, qint64>;
using Stock = std::map<Place, double>;

// An invoice's total may reach the largest subtotal the service takes plus its VAT.
constexpr double kMostRial = 1.1e15;

bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
}

bool positiveNumber(const json &value)
{
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() > 0;
}

bool rialInRange(const json &value)
{
    return value.is_number_integer() && value.get<qint64>() >= 0
        && double(value.get<qint64>()) <= kMostRial;
}

// What a sale's line keeps out of its warehouse: nothing once the sale is void, otherwise what
// has not come back.
std::map<Place, double> keptOut(const json &books)
{
    std::map<Place, double> out;
    for (const json &invoice : books) {
        if (invoice["type"] != "sale" || invoice["warehouse_id"].is_null())
            continue;
        for (const json &line : invoice["lines"]) {
            if (line["variant_id"].is_null() || invoice["status"] == "void")
                continue;
            out[{line["variant_id"].get<qint64>(), invoice["warehouse_id"].get<qint64>()}]
                += line["qty"].get<double>() - line["returned_qty"].get<double>();
        }
    }
    return out;
}

bool acceptable(const SandboxRunner::Reply &reply)
{
    if (reply.status >= 200 && reply.status < 300)
        return true;
    if (reply.status < 400 || reply.status >= 500)
        return false;
    const json body = parseBody(reply.body);
    return body.is_object() && body.contains("message") && body["message"].is_string()
        && !body["message"].get<std::string>().empty();
}

} // namespace

class SandboxRandomClient : public QObject
{
    Q_OBJECT

    SandboxRunner m_sandbox;
    Caller m_owner;
    std::vector<qint64> m_sales; // sales a return or a void may take
    std::vector<std::pair<QByteArray, qint64>> m_sent; // a sale's body and the invoice it made
    std::set<qint64> m_answered; // invoices a sale or a return answered with
    std::map<QString, int> m_recorded;

private Q_SLOTS:
    void initTestCase() { START_SANDBOX(m_sandbox); }

    void everyAnswerIsAReplyOrARefusalAndTheBooksHold()
    {
        const quint32 seed = qEnvironmentVariableIsSet("ZELVORA_RANDOM_SEED")
            ? quint32(qEnvironmentVariableIntValue("ZELVORA_RANDOM_SEED"))
            : 20261216u;
        const int rounds = qEnvironmentVariableIsSet("ZELVORA_RANDOM_ROUNDS")
            ? qEnvironmentVariableIntValue("ZELVORA_RANDOM_ROUNDS")
            : 400;
        Random random(seed);
        const QByteArray token = m_sandbox.signIn(QStringLiteral("owner@zelvora.test"));
        QVERIFY(!token.isEmpty());
        m_owner = {&m_sandbox, token};

        // An open shift from the start, so that the drawer's books have cash to hold.
        if (m_owner.get(QStringLiteral("/pos/shift")).body["data"].is_null())
            QCOMPARE(
                m_owner.post(QStringLiteral("/pos/shift/open"), {{"opening_cash_rial", 250000}})
                    .status,
                200);
        const Stock before = readStock();
        const json booksBefore = readBooks();
        QVERIFY(!QTest::currentTestFailed());
        for (const json &invoice : booksBefore)
            if (invoice["type"] == "sale")
                m_sales.push_back(invoice["id"].get<qint64>());

        for (int round = 0; round < rounds && !QTest::currentTestFailed(); ++round) {
            const Route &route = random.pick(routes());
            QString path = route.path;
            // Now and then a real invoice, so spoiled voids and returns reach one.
            path.replace(QStringLiteral("{1}"),
                random.below(3) == 0
                    ? QString::number(random.pick(m_sales))
                    : QString::fromLatin1(QUrl::toPercentEncoding(random.oddValue())));
            path.replace(QStringLiteral("{2}"),
                QString::fromLatin1(QUrl::toPercentEncoding(random.oddValue())));
            json good = route.body;
            if (good.contains("client_key")) // so that each body that passes records anew
                good["client_key"] = "random " + std::to_string(round);
            const QByteArray body = good.is_null() ? QByteArray() : random.spoil(good);
            send(
                route.method, path, body, QStringLiteral("seed %1, round %2").arg(seed).arg(round));

            if (round % 50 == 0)
                cutShort(route, token);
            if (random.below(3) == 0)
                sendValid(random, QStringLiteral("seed %1, round %2").arg(seed).arg(round));
        }
        if (QTest::currentTestFailed())
            return;
        qInfo("seed %u, %d rounds: %d sales, %d returns and %d voids recorded", seed, rounds,
            m_recorded["sale"], m_recorded["return"], m_recorded["void"]);
        if (rounds >= 100)
            QVERIFY2(m_recorded["sale"] > 0 && m_recorded["return"] > 0 && m_recorded["void"] > 0,
                "the run recorded too little for the books to prove anything");

        const json booksAfter = readBooks();
        const Stock after = readStock();
        QVERIFY(!QTest::currentTestFailed());
        checkNewInvoices(booksBefore, booksAfter);
        checkLines(booksAfter);
        checkStock(before, after, booksBefore, booksAfter);
        checkRefunds(booksAfter);
        checkDrawers();
        checkTillView();
    }

    // The library's own refusals (here: an address longer than it reads) carry a message too.
    void anOverlongAddressIsRefusedWithAMessage()
    {
        const QByteArray token = m_sandbox.signIn(QStringLiteral("owner@zelvora.test"));
        const SandboxRunner::Reply reply = m_sandbox.send("GET",
            QStringLiteral("/pos/find?warehouse_id=1&q=") + QString(10000, QLatin1Char('9')), {},
            token, {}, 10000);
        QCOMPARE(reply.status, 414);
        QVERIFY(acceptable(reply));
    }

private:
    // One request; the reply must be acceptable, and an invoice a sale or a return answers with
    // is remembered as recorded by this run.
    SandboxRunner::Reply send(
        const QByteArray &method, const QString &path, const QByteArray &body, const QString &where)
    {
        const SandboxRunner::Reply reply
            = m_sandbox.send(method, path, body, m_owner.token, {}, 10000);
        [&] {
            QVERIFY2(acceptable(reply),
                qPrintable(QStringLiteral("%1: %2 %3 answered %4: %5")
                               .arg(where, QString::fromLatin1(method), path.left(120))
                               .arg(reply.status)
                               .arg(QString::fromUtf8(reply.body.left(300)))));
        }();
        if (reply.status != 200 || method != "POST")
            return reply;
        json answer = parseBody(reply.body); // not const: a missing member reads as null
        const QString kind = path == QLatin1String("/pos/sales") ? QStringLiteral("sale")
            : path.endsWith(QLatin1String("/return"))            ? QStringLiteral("return")
            : path.endsWith(QLatin1String("/void"))              ? QStringLiteral("void")
                                                                 : QString();
        if (kind.isEmpty() || !answer["invoice"].contains("id"))
            return reply;
        const qint64 id = answer["invoice"].value("id", qint64(0));
        if (kind != QLatin1String("void") && !m_answered.insert(id).second)
            return reply; // a repeated key's first reply
        ++m_recorded[kind];
        if (kind == QLatin1String("sale"))
            m_sales.push_back(id);
        return reply;
    }

    // A well-formed sale, the repeat of an earlier one, a return or a void.
    void sendValid(Random &random, const QString &where)
    {
        switch (random.below(4)) {
        case 0:
            sell(random, where);
            break;
        case 1:
            if (m_sent.empty())
                sell(random, where);
            else
                sellAgain(random, where);
            break;
        case 2:
            giveBack(random, where);
            break;
        default:
            voidOne(random, where);
            break;
        }
    }

    void sell(Random &random, const QString &where)
    {
        static const std::vector<json> quantities = {1, 2, 3, 0.25, 1.5, 0.1, "2", "0.75"};
        json lines = json::array();
        for (int n = random.below(3); n >= 0; --n)
            lines.push_back(
                {{"variant_id", 1 + random.below(60)}, {"qty", random.pick(quantities)}});
        json body
            = {{"client_key", "sale " + std::to_string(m_sent.size()) + ", " + where.toStdString()},
                {"warehouse_id", 1 + random.below(2)}, {"lines", lines}};
        switch (random.below(3)) {
        case 0:
            body.update({{"method", "cash"}, {"account_id", 1}});
            break;
        case 1:
            body.update({{"method", "card"}, {"account_id", 3}, {"contact_id", 2}});
            break;
        default:
            body.update({{"method", "pos"}, {"terminal_id", 1}, {"discount_percent", 10}});
            break;
        }
        const QByteArray bytes = QByteArray::fromStdString(body.dump());
        const auto reply = send("POST", QStringLiteral("/pos/sales"), bytes, where);
        json answer = parseBody(reply.body); // not const: a missing member reads as null
        if (reply.status == 200 && answer["invoice"].contains("id"))
            m_sent.emplace_back(bytes, answer["invoice"].value("id", qint64(0)));
    }

    // The same key again gets the first reply back and records nothing.
    void sellAgain(Random &random, const QString &where)
    {
        const auto &[body, invoice] = m_sent[size_t(random.below(int(m_sent.size())))];
        const auto reply = send("POST", QStringLiteral("/pos/sales"), body, where);
        QCOMPARE(reply.status, 200);
        QCOMPARE(parseBody(reply.body)["invoice"].value("id", qint64(0)), invoice);
    }

    // Some of a sale's lines back, all of what is left or half a unit of each.
    void giveBack(Random &random, const QString &where)
    {
        const qint64 id = random.pick(m_sales);
        const Answer detail = m_owner.get(QStringLiteral("/invoices/%1").arg(id));
        QCOMPARE(detail.status, 200);
        json lines = json::array();
        for (const json &line : detail.body["lines"])
            if (positiveNumber(line["returnable_qty"]) && random.below(2) == 0)
                lines.push_back({{"line_id", line["line_id"]},
                    {"qty", random.below(2) == 0 ? line["returnable_qty"] : json(0.5)}});
        if (lines.empty())
            return;
        const json body = {{"client_key", "return, " + where.toStdString()},
            {"refund", detail.body["contact_id"].is_null() || random.below(2) == 0},
            {"lines", lines}};
        send("POST", QStringLiteral("/invoices/%1/return").arg(id),
            QByteArray::fromStdString(body.dump()), where);
    }

    void voidOne(Random &random, const QString &where)
    {
        const qint64 id = random.pick(m_sales);
        const Answer detail = m_owner.get(QStringLiteral("/invoices/%1").arg(id));
        QCOMPARE(detail.status, 200);
        json body = {{"reason", "آزمون"}};
        const json &handling = detail.body["actions"]["void_handling"];
        if (!handling.empty())
            body["payment_handling"] = handling[size_t(random.below(int(handling.size())))]["key"];
        send("POST", QStringLiteral("/invoices/%1/void").arg(id),
            QByteArray::fromStdString(body.dump()), where);
    }

    // Stock of every good in every warehouse, read the way the till's price list reads it.
    Stock readStock()
    {
        Stock stock;
        const Answer setup = m_owner.get(QStringLiteral("/pos/setup"));
        [&] { QCOMPARE(setup.status, 200); }();
        for (const json &warehouse : setup.body["warehouses"]) {
            const qint64 w = warehouse["id"].get<qint64>();
            QString next;
            do {
                const Answer page = m_owner.get(
                    QStringLiteral("/pos/catalogue?warehouse_id=%1%2").arg(w).arg(next));
                [&] { QCOMPARE(page.status, 200); }();
                if (page.status != 200)
                    return {};
                for (const json &item : page.body["data"]) {
                    const qint64 good = item["variant_id"].get<qint64>();
                    [&] {
                        QVERIFY2(item["stock"].is_number(),
                            qPrintable(QStringLiteral("good %1 in warehouse %2 has stock %3")
                                           .arg(good)
                                           .arg(w)
                                           .arg(qs(item["stock"].dump()))));
                    }();
                    if (item["stock"].is_number())
                        stock[{good, w}] = item["stock"].get<double>();
                }
                next = page.body["next"].is_null()
                    ? QString()
                    : QStringLiteral("&after=%1").arg(page.body["next"].get<qint64>());
            } while (!next.isEmpty());
        }
        return stock;
    }

    json readBooks(const char *part = "data")
    {
        const auto reply = m_sandbox.control("GET", QStringLiteral("/books"));
        [&] { QCOMPARE(reply.status, 200); }();
        return parseBody(reply.body)[part];
    }

    // No sale gives back more than it took: its returns together refund at most its total.
    void checkRefunds(const json &books)
    {
        std::map<qint64, qint64> took, refunded;
        for (const json &invoice : books) {
            if (invoice["type"] == "sale")
                took[invoice["id"].get<qint64>()] = invoice["total_rial"].get<qint64>();
            else if (invoice["type"] == "sale_return")
                refunded[invoice["parent_id"].get<qint64>()] += invoice["total_rial"].get<qint64>();
        }
        for (const auto &[sale, amount] : refunded)
            QVERIFY2(amount <= took[sale],
                qPrintable(QStringLiteral("sale %1 took %2 and refunded %3")
                               .arg(sale)
                               .arg(took[sale])
                               .arg(amount)));
    }

    // Every shift's drawer, open or closed, expects its float plus the cash that came in less
    // the cash that went out while it was open, whatever mix of sales, voids, returns and
    // payments moved it.
    void checkDrawers()
    {
        std::map<qint64, qint64> moved; // by shift
        for (const json &payment : readBooks("payments"))
            if (payment["method"] == "cash" && payment["shift_id"].is_number_integer())
                moved[payment["shift_id"].get<qint64>()] += payment["direction"] == "receive"
                    ? payment["amount_rial"].get<qint64>()
                    : -payment["amount_rial"].get<qint64>();
        const json open = m_owner.get(QStringLiteral("/pos/shift")).body["data"];
        int checked = 0;
        for (const json &shift : readBooks("shifts")) {
            const qint64 id = shift["id"].get<qint64>();
            const qint64 expected = shift["opening_cash_rial"].get<qint64>() + moved[id];
            if (shift["counted_cash_rial"].is_number_integer()) {
                QVERIFY2(shift["difference_rial"].get<qint64>()
                        == shift["counted_cash_rial"].get<qint64>() - expected,
                    qPrintable(qs(shift.dump())));
                ++checked;
            } else if (!open.is_null() && open["id"] == shift["id"]) {
                QVERIFY2(open["expected_cash_rial"] == json(expected)
                        && open["cash_in_rial"].get<qint64>() - open["cash_out_rial"].get<qint64>()
                            == moved[id],
                    qPrintable(qs(open.dump())));
                ++checked;
            }
        }
        QVERIFY(checked > 0);
    }

    // The invoices that appeared are exactly those a sale or a return answered with: nothing
    // refused was recorded, and no repeated key recorded twice.
    void checkNewInvoices(const json &before, const json &after)
    {
        std::set<qint64> old, appeared;
        for (const json &invoice : before)
            old.insert(invoice["id"].get<qint64>());
        for (const json &invoice : after)
            if (!old.count(invoice["id"].get<qint64>()))
                appeared.insert(invoice["id"].get<qint64>());
        QCOMPARE(appeared, m_answered);
    }

    // Every line has a sane quantity, each return line points at a line of its parent, and what
    // a sale's line says came back is what its returns hold.
    void checkLines(const json &books)
    {
        std::map<qint64, std::pair<const json *, const json *>> lineById; // line, its invoice
        for (const json &invoice : books) {
            QVERIFY2(rialInRange(invoice["total_rial"]), qPrintable(qs(invoice.dump())));
            for (const json &line : invoice["lines"]) {
                QVERIFY2(positiveNumber(line["qty"]) && line["returned_qty"].is_number()
                        && line["returned_qty"].get<double>() >= 0
                        && line["returned_qty"].get<double>() <= line["qty"].get<double>() + 1e-6,
                    qPrintable(qs(invoice.dump())));
                lineById[line["id"].get<qint64>()] = {&line, &invoice};
            }
        }
        std::map<qint64, double> returned;
        for (const json &invoice : books) {
            if (invoice["type"] != "sale_return")
                continue;
            for (const json &line : invoice["lines"]) {
                const auto parent = lineById.find(line["parent_line_id"].get<qint64>());
                QVERIFY2(parent != lineById.end(), qPrintable(qs(invoice.dump())));
                const json &sale = *parent->second.second;
                QVERIFY2(sale["id"] == invoice["parent_id"]
                        && sale["warehouse_id"] == invoice["warehouse_id"]
                        && (*parent->second.first)["variant_id"] == line["variant_id"],
                    qPrintable(qs(invoice.dump())));
                returned[parent->first] += line["qty"].get<double>();
            }
        }
        for (const auto &[id, entry] : lineById) {
            const double said = (*entry.first)["returned_qty"].get<double>();
            QVERIFY2(near(said, returned[id]),
                qPrintable(QStringLiteral("line %1 says %2 came back, its returns hold %3")
                               .arg(id)
                               .arg(said)
                               .arg(returned[id])));
        }
    }

    void checkStock(
        const Stock &before, const Stock &after, const json &booksBefore, const json &booksAfter)
    {
        Stock expected = before;
        for (const auto &[place, qty] : keptOut(booksBefore))
            expected[place] += qty;
        for (const auto &[place, qty] : keptOut(booksAfter))
            expected[place] -= qty;
        QCOMPARE(after.size(), before.size());
        int moved = 0;
        for (const auto &[place, qty] : after) {
            QVERIFY2(near(qty, expected[place]),
                qPrintable(QStringLiteral("good %1 in warehouse %2: stock %3, the books say %4")
                               .arg(place.first)
                               .arg(place.second)
                               .arg(qty)
                               .arg(expected[place])));
            moved += near(qty, before.at(place)) ? 0 : 1;
        }
        qInfo("%d goods moved in a warehouse", moved);
    }

    // What the till reads: every invoice listed opens, with sane figures and quantities, and the
    // drawer expects no negative cash.
    void checkTillView()
    {
        for (int page = 1;; ++page) {
            const Answer list = m_owner.get(QStringLiteral("/invoices?page=%1").arg(page));
            QCOMPARE(list.status, 200);
            for (const json &invoice : list.body["data"]) {
                for (const char *figure : {"total_rial", "paid_rial", "remaining_rial"})
                    QVERIFY2(rialInRange(invoice[figure]), qPrintable(qs(invoice.dump())));
                const Answer detail
                    = m_owner.get(QStringLiteral("/invoices/%1").arg(invoice["id"].get<qint64>()));
                QCOMPARE(detail.status, 200);
                for (const json &line : detail.body["lines"])
                    QVERIFY2(positiveNumber(line["qty"]), qPrintable(qs(detail.body.dump())));
            }
            if (list.body["has_more"] != json(true))
                break;
        }
        // The drawer may expect less than nothing: refunds paid out of it for sales of earlier
        // shifts. What it expects is held against the books in checkDrawers.
        const json shift = m_owner.get(QStringLiteral("/pos/shift")).body["data"];
        if (!shift.is_null())
            QVERIFY2(shift["expected_cash_rial"].is_number_integer(), qPrintable(qs(shift.dump())));
    }

    // A request that stops in the middle of its body, then the connection closes.
    void cutShort(const Route &route, const QByteArray &token)
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_sandbox.port());
        QVERIFY(socket.waitForConnected(5000));
        QByteArray path = route.path.section(QLatin1Char('?'), 0, 0).toUtf8();
        socket.write(route.method + " /api/v1" + path.replace("{1}", "1")
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
            + "\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n{\"lines\": [");
        QVERIFY(socket.waitForBytesWritten(5000));
        socket.close();
        const auto reply = m_sandbox.send("GET", QStringLiteral("/me"), {}, token, {}, 5000);
        QCOMPARE(reply.status, 200);
    }
};

QTEST_GUILESS_MAIN(SandboxRandomClient)
#include "tst_sandbox_random_client.moc"

// The sandbox under hostile input: every refusal is a 4xx with a message, the server stays up and
// its books stay sound.
#include "sandbox_client.h"

#include <QTcpSocket>

#include <memory>
#include <vector>

// Each slot begins with a reset sandbox and a fresh owner token from init, so every row starts
// from the same state.
class SandboxBadInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void deepNesting_data();
    void deepNesting();
    void hugeIds_data();
    void hugeIds();
    void invalidUtf8KeepsTheLogReadable();
    void absurdNumbers_data();
    void absurdNumbers();
    void absurdAmounts_data();
    void absurdAmounts();
    void slowSendersDoNotStallOthers();
    void faultPaths_data();
    void faultPaths();

private:
    json stockOf(std::int64_t variantId) const;
    int saleCount() const;

    SandboxRunner m_sandbox;
    Caller m_owner;
};

void SandboxBadInput::initTestCase()
{
    START_SANDBOX(m_sandbox);
}

void SandboxBadInput::init()
{
    // First confirms the server survived the previous slot; an empty token from signIn fails the
    // slot.
    QVERIFY(m_sandbox.isRunning());
    QVERIFY(m_sandbox.reset());
    m_owner = {&m_sandbox, m_sandbox.signIn("owner@zelvora.test")};
    QVERIFY(!m_owner.token.isEmpty());
}

// Finds a variant by searching its code in warehouse 1, with id 5 padded to "ZL-00005". Returns
// the stock of the entry whose variant_id matches, or null when none does, which the caller's
// is_number check catches.
json SandboxBadInput::stockOf(std::int64_t variantId) const
{
    const Answer found = m_owner.get(
        QStringLiteral("/pos/find?warehouse_id=1&q=ZL-%1").arg(variantId, 5, 10, QChar('0')));
    for (const auto &entry : found.body["data"])
        if (entry["variant_id"] == variantId)
            return entry["stock"];
    return nullptr;
}

int SandboxBadInput::saleCount() const
{
    // Counts sale invoices page by page from page 1, stopping as soon as has_more is anything but
    // literally true.
    int count = 0;
    for (int page = 1;; ++page) {
        const Answer answer = m_owner.get(QStringLiteral("/invoices?page=%1&type=sale").arg(page));
        count += static_cast<int>(answer.body["data"].size());
        if (answer.body["has_more"] != json(true))
            return count;
    }
}

void SandboxBadInput::deepNesting_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("control");

    // control sends the same body through the control API instead of the owner's authenticated
    // API.
    QTest::newRow("sale") << QByteArray("POST") << "/pos/sales" << false;
    QTest::newRow("return") << QByteArray("POST") << "/invoices/1/return" << false;
    QTest::newRow("release") << QByteArray("POST") << "/release" << true;
}

void SandboxBadInput::deepNesting()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(bool, control);

    // Opening brackets followed by closing ones form well-formed JSON whose only fault is its
    // depth.
    const int depth = 60000;
    // Brackets inside a string are text, not nesting: this one member must not count.
    const QByteArray body = R"({"client_key":"deep","note":"[[[[{{{{","data":)"
        + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    const auto reply = control ? m_sandbox.control(method, path, body)
                               : m_sandbox.send(method, path, body, m_owner.token);
    // Each path must refuse with 400 and a Persian message, and afterwards the server must still
    // answer the owner.
    QCOMPARE(reply.status, 400);
    QVERIFY2(hasPersian(parseBody(reply.body).value("message", std::string())), reply.body);
    QVERIFY(m_sandbox.isRunning());
    QCOMPARE(m_owner.get("/me").status, 200);

    // Ordinary nesting still passes.
    const json shallow = {{"data", {{"version", "1.2.0"}, {"notes", {{"fa", {"یک"}}}}}}};
    // A release body nested four levels deep is still accepted on the same endpoint, so the
    // refusal above comes from depth alone.
    QCOMPARE(
        m_sandbox.control("POST", "/release", QByteArray::fromStdString(shallow.dump())).status,
        200);
}

void SandboxBadInput::hugeIds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("control");
    QTest::addColumn<int>("status");

    // big is 2^63, one past the int64 maximum; twenty exceeds even the uint64 maximum.
    const QString big = QStringLiteral("9223372036854775808");
    const QString twenty = QStringLiteral("99999999999999999999");
    // Per the rows, a too-large id in a path gives 404 and a too-large query value gives 422,
    // always with a message.
    QTest::newRow("invoice") << "/invoices/" + big << false << 404;
    QTest::newRow("invoice, 20 digits") << "/invoices/" + twenty << false << 404;
    QTest::newRow("invoice pdf") << "/invoices/" + big + "/pdf" << false << 404;
    QTest::newRow("page") << "/invoices?page=" + twenty << false << 422;
    // The int64 maximum itself fits an integer, yet is still refused.
    QTest::newRow("page past the last offset")
        << QStringLiteral("/invoices?page=9223372036854775807") << false << 422;
    QTest::newRow("find warehouse") << "/pos/find?q=x&warehouse_id=" + big << false << 422;
    QTest::newRow("catalogue warehouse") << "/pos/catalogue?warehouse_id=" + twenty << false << 422;
    QTest::newRow("open invoices contact")
        << "/payments/open?direction=receive&contact_id=" + big << false << 422;
    QTest::newRow("control variant") << "/variants/" + twenty << true << 404;
}

void SandboxBadInput::hugeIds()
{
    QFETCH(QString, path);
    QFETCH(bool, control);
    QFETCH(int, status);

    const auto reply = control ? m_sandbox.control("POST", path, "{}")
                               : m_sandbox.send("GET", path, {}, m_owner.token);
    QCOMPARE(reply.status, status);
    QVERIFY2(!parseBody(reply.body).value("message", std::string()).empty(), reply.body);
}

void SandboxBadInput::invalidUtf8KeepsTheLogReadable()
{
    // FF and FE never occur in UTF-8, and C3 opens a two-byte sequence that the closing quote
    // cannot finish.
    const QByteArray bad("{\"q\":\"\xff\xfe\xc3\"}");
    QCOMPARE(m_sandbox.send("POST", "/pos/quote", bad, m_owner.token).status, 400);
    // The same bytes, percent-encoded in a query, are still answered normally.
    QCOMPARE(
        m_sandbox.send("GET", "/pos/find?warehouse_id=1&q=%FF%FE", {}, m_owner.token).status, 200);

    // After both requests, the log must still parse as JSON and list the quote under its full
    // /api/v1 path.
    const auto reply = m_sandbox.control("GET", "/requests");
    QCOMPARE(reply.status, 200);
    const json log = parseBody(reply.body);
    QVERIFY2(log.contains("data"), reply.body.left(200));
    bool seen = false;
    for (const auto &request : log["data"])
        seen = seen || request["path"] == "/api/v1/pos/quote";
    QVERIFY(seen);
}

void SandboxBadInput::absurdNumbers_data()
{
    QTest::addColumn<QByteArray>("cart"); // members laid over a one-line cart of good 5
    QTest::addColumn<QString>("field");

    // 1e308 is near the largest double; 1e19 is above the int64 maximum of about 9.22e18.
    QTest::newRow("discount 1e308") << QByteArray(R"({"discount_rial":1e308})") << "discount_rial";
    QTest::newRow("discount above int64")
        << QByteArray(R"({"discount_rial":1e19})") << "discount_rial";
    QTest::newRow("qty inf") << QByteArray(R"({"qty":"inf"})") << "lines";
    QTest::newRow("qty nan") << QByteArray(R"({"qty":"nan"})") << "lines";
    QTest::newRow("qty 1e308") << QByteArray(R"({"qty":1e308})") << "lines";
    QTest::newRow("qty 3e13") << QByteArray(R"({"qty":3e13})") << "lines";
    QTest::newRow("qty as text 3e13") << QByteArray(R"({"qty":"3e13"})") << "lines";
}

void SandboxBadInput::absurdNumbers()
{
    QFETCH(QByteArray, cart);
    QFETCH(QString, field);

    // Stock of variant 5 and the sale count are taken first, so the refusals can be shown to
    // change neither.
    const json stockBefore = stockOf(5);
    QVERIFY(stockBefore.is_number());
    const int sales = saleCount();

    json line = {{"variant_id", 5}, {"qty", 1}};
    json body
        = {{"warehouse_id", 1}, {"client_key", "absurd"}, {"method", "cash"}, {"account_id", 1}};
    const json laid = parseBody(cart);
    // A laid qty replaces the line's 1, e.g. {"qty":"inf"}; any other member, such as
    // {"discount_rial":1e19}, is set at the top level of the body.
    for (const auto &[name, value] : laid.items())
        (name == "qty" ? line : body)[name] = value;
    body["lines"] = json::array({line});

    // Quote and sale must each answer 422 with a Persian first error under the row's field;
    // quantity errors are expected under lines.
    for (const char *path : {"/pos/quote", "/pos/sales"}) {
        const Answer answer = m_owner.post(path, body);
        QVERIFY2(answer.status == 422,
            qPrintable(
                QString::number(answer.status) + " on " + path + ": " + qs(answer.body.dump())));
        QVERIFY2(hasPersian(firstError(answer.body, field.toUtf8().constData())),
            answer.body.dump().c_str());
    }
    QCOMPARE(saleCount(), sales);
    JCOMPARE(stockOf(5), stockBefore);

    // The largest quantity still sells, at an exact total.
    body["lines"][0]["qty"] = 1000000;
    // The absurd discount is dropped so only the large quantity is tried.
    body.erase("discount_rial");
    const Answer quote = m_owner.post("/pos/quote", body);
    QCOMPARE(quote.status, 200);
    const std::int64_t subtotal = quote.body["subtotal_rial"].get<std::int64_t>();
    QVERIFY(subtotal > 0);
    // At a quantity of one million, the total must equal subtotal plus VAT exactly as int64.
    JCOMPARE(quote.body["total_rial"], json(subtotal + quote.body["vat_rial"].get<std::int64_t>()));
}

// Money typed at the drawer or into a payment: a sum near the int64 limit would wrap the drawer's
// expected cash (negative after a single sale) and the customer's balance.
void SandboxBadInput::absurdAmounts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");

    // Ends right after "amount_rial":, so each row appends its number and closing brace, e.g.
    // "amount_rial":1000000000000001}.
    const QByteArray payment = R"({"client_key":"absurd","direction":"receive","contact_id":2,)"
                               R"("method":"cash","account_id":1,"amount_rial":)";
    QTest::newRow("opening cash, largest int64")
        << "/pos/shift/open" << QByteArray(R"({"opening_cash_rial":9223372036854775807})")
        << "opening_cash_rial";
    QTest::newRow("payment, largest int64") << "/payments" << payment + "9223372036854775807}"
                                            << "amount_rial";
    QTest::newRow("payment, a rial above the bound") << "/payments" << payment + "1000000000000001}"
                                                     << "amount_rial";
}

void SandboxBadInput::absurdAmounts()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, field);

    const auto reply = m_sandbox.send("POST", path, body, m_owner.token);
    QCOMPARE(reply.status, 422);
    QVERIFY2(hasPersian(firstError(parseBody(reply.body), field.toUtf8().constData())), reply.body);
}

void SandboxBadInput::slowSendersDoNotStallOthers()
{
    // Each sends the start of a request and then nothing more.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Forty connections each write a request cut off inside a header name and stay open in held
    // until the slot ends.
    for (int i = 0; i < 40; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), m_sandbox.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write("POST /api/v1/pos/sales HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
        QVERIFY(socket->waitForBytesWritten(5000));
        held.push_back(std::move(socket));
    }

    // A generous bound: without a short read limit this waits for several rounds of the
    // library's default five seconds.
    const auto reply = m_sandbox.send("GET", "/me", {}, m_owner.token, {}, 5000);
    // held is still alive here, so /me must be answered while all forty stall.
    QCOMPARE(reply.status, 200);
}

// A main without a GUI application; the fault slots defined below still belong to the class and
// run with the rest.
QTEST_GUILESS_MAIN(SandboxBadInput)
void SandboxBadInput::faultPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("laid"); // the control API's answer
    QTest::addColumn<bool>("hitsMe"); // whether GET /me then meets the fault

    QTest::newRow("star alone") << "*" << 200 << true;
    QTest::newRow("slash star") << "/*" << 200 << true;
    QTest::newRow("prefix") << "/pos/*" << 200 << false;
    QTest::newRow("exact") << "/me" << 200 << true;
    QTest::newRow("no slash") << "me" << 422 << false;
    QTest::newRow("empty") << "" << 422 << false;
}

void SandboxBadInput::faultPaths()
{
    QFETCH(QString, path);
    QFETCH(int, laid);
    QFETCH(bool, hitsMe);

    // A fault of kind status answers matching requests with 503 and this body; times is -1 as
    // written.
    const json fault = {{"path", path.toStdString()}, {"kind", "status"}, {"status", 503},
        {"body", {{"message", "x"}}}, {"times", -1}};
    const auto answer = m_sandbox.control(
        "POST", QStringLiteral("/faults"), QByteArray::fromStdString(fault.dump()));
    QCOMPARE(answer.status, laid);
    // /me shows whether the laid fault matches it: 503 when it does, and 200 when it was refused
    // or names other paths.
    QCOMPARE(m_owner.get(QStringLiteral("/me")).status, hitsMe ? 503 : 200);
}

#include "tst_sandbox_bad_input.moc"

// A bounded random client against every route the till uses: malformed JSON, wrong types, huge
// bodies, unknown ids, SQL text in the parameters and requests cut short. Every answer is a 2xx or
// a 4xx with a message, never a 5xx or a dropped connection, and the books stay readable.
#include "sandbox_client.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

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
        {"GET", "/pos/catalogue?warehouse_id={1}&cursor={2}", nullptr},
        {"GET", "/pos/customers?q={2}", nullptr},
        {"POST", "/pos/quote",
            {{"warehouse_id", 1}, {"lines", json::array({{{"variant_id", 42}, {"qty", 1}}})}}},
        {"POST", "/pos/sales",
            {{"client_key", "k"}, {"warehouse_id", 1}, {"payment_method", "cash"},
                {"lines", json::array({{{"variant_id", 42}, {"qty", 1}}})}}},
        {"GET", "/pos/shift", nullptr},
        {"POST", "/pos/shift/open", {{"opening_float_rial", 0}}},
        {"POST", "/pos/shift/close", {{"counted_rial", 0}}},
        {"GET", "/invoices?page={1}&q={2}", nullptr},
        {"GET", "/invoices/{1}", nullptr},
        {"GET", "/invoices/{1}/pdf", nullptr},
        {"POST", "/invoices/{1}/void", {{"reason", "x"}, {"handling", "keep_on_account"}}},
        {"POST", "/invoices/{1}/return",
            {{"client_key", "r"}, {"refund", true},
                {"lines", json::array({{{"line_id", 1}, {"qty", "1"}}})}}},
        {"GET", "/payments/setup", nullptr},
        {"GET", "/payments/contacts?q={2}", nullptr},
        {"GET", "/payments/open?contact_id={1}&direction={2}", nullptr},
        {"POST", "/payments",
            {{"client_key", "p"}, {"direction", "receive"}, {"contact_id", 1},
                {"amount_rial", 1000}, {"method", "cash"}}},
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
        static const std::vector<json> values = {"text", -1, 1e300, nullptr, json::array(),
            json::object(), true, "' OR 1=1 --", std::string(100000, 'x'),
            json::parse("9223372036854775808"), json::array({json::object()}), -0.0, "۱٫۵"};
        return pick(values);
    }

    // A spoiled copy of a good body, as bytes.
    QByteArray spoil(json body)
    {
        switch (below(7)) {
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
        default: // the body as sent
            break;
        }
        return QByteArray::fromStdString(body.dump());
    }

private:
    QRandomGenerator m_generator;
};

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

private Q_SLOTS:
    void initTestCase() { START_SANDBOX(m_sandbox); }

    void everyAnswerIsAReplyOrARefusal()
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

        for (int round = 0; round < rounds; ++round) {
            const Route &route = random.pick(routes());
            QString path = route.path;
            for (const QString &hole : {QStringLiteral("{1}"), QStringLiteral("{2}")})
                path.replace(hole, QString::fromLatin1(QUrl::toPercentEncoding(random.oddValue())));
            const QByteArray body = route.body.is_null() ? QByteArray() : random.spoil(route.body);
            const SandboxRunner::Reply reply
                = m_sandbox.send(route.method, path, body, token, {}, 10000);
            QVERIFY2(acceptable(reply),
                qPrintable(QStringLiteral("seed %1, round %2: %3 %4 answered %5: %6")
                               .arg(seed)
                               .arg(round)
                               .arg(QString::fromLatin1(route.method), path.left(120))
                               .arg(reply.status)
                               .arg(QString::fromUtf8(reply.body.left(300)))));

            if (round % 50 == 0)
                cutShort(route, token);
        }

        // The books stay readable: every invoice listed opens.
        const Caller owner {&m_sandbox, token};
        const Answer page = owner.get(QStringLiteral("/invoices?page=1"));
        QCOMPARE(page.status, 200);
        for (const json &invoice : page.body["data"]) {
            const Answer detail
                = owner.get(QStringLiteral("/invoices/%1").arg(invoice["id"].get<qint64>()));
            QCOMPARE(detail.status, 200);
        }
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

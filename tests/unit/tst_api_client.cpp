/*
 * Unit tests for ApiClient: each case points a client at a FakeService or a hand-driven QTcpServer
 * on loopback, runs one call to its end with waitTask, and checks the request the service recorded
 * or the ApiException thrown. failureOf turns a throwing call into an optional error so a case can
 * inspect its status, message and twoFactor flag. answerByHand writes raw replies that the fake
 * service cannot shape, such as a body cut short, trickled or oversized. ours strips the headers
 * the HTTP stack adds, so cases compare only the headers the client chose.
 */
#include "api/api_client.h"
#include "support/fake_service.h"
#include "support/wait_task.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTest>

using json::Json;

namespace {

// Expected texts are taken from ApiException itself, so the cases follow whatever wording it
// defines for a lost connection and for a reply that cannot be used.
const QString connectionText = ApiException::connectionMessage();
const QString generalText = ApiException::generalMessage();

// Runs a call to its end and returns what it threw, or nothing.
template <typename T> std::optional<ApiException> failureOf(QCoro::Task<T> task)
{
    // Only ApiException is caught: any other exception leaves the helper and fails the case, and a
    // call that succeeds yields nullopt, which is why each caller QVERIFYs the result before
    // dereferencing it.
    try {
        waitTask(std::move(task));
    } catch (const ApiException &error) {
        return error;
    }
    return std::nullopt;
}

// A loopback server that answers each request by hand, for replies the fake service cannot
// shape: headers now, the body in pieces or never. Returns the base URL.
QString answerByHand(QTcpServer &server, std::function<void(QTcpSocket *)> answer)
{
    // No port is given, so the system picks a free loopback port, which serverPort() reports
    // below.
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, answer] {
        QTcpSocket *socket = server.nextPendingConnection();
        // Whatever the request holds is drained and ignored; the reply is written by answer on the
        // same socket, which stays open unless answer closes it.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
            socket->readAll();
            answer(socket);
        });
    });
    // The URL carries the /api/v1 prefix the client expects, so a request for /me arrives as
    // /api/v1/me.
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(server.serverPort());
}

} // namespace

class ApiClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headersAndBodiesGoOutExactly()
    {
        // Three canned routes, one per call below, read back by index from the recorded requests
        // in the order the calls were made.
        FakeService service;
        service.on("POST", "/pos/sales", {CannedReply::of(201, {{"ok", true}})});
        service.on("POST", "/auth/logout", {CannedReply::of(204, nullptr)});
        service.on("GET", "/me", {CannedReply::of(200, {{"user", {{"name", "x"}}}})});
        ApiClient api(service.baseUrl());

        // Without a token: no Authorization header at all.
        const Json me = waitTask(api.get(QStringLiteral("/me")));
        QCOMPARE(me["user"]["name"], "x");
        const RecordedRequest get = service.requests().at(0);
        QCOMPARE(get.method, QByteArray("GET"));
        QCOMPARE(get.target, QByteArray("/api/v1/me"));
        // After ours() removes transport headers, exactly these three remain, in the order the
        // client set them; without a token no Authorization header appears.
        QCOMPARE(ours(get), (QList<QByteArray> {"Accept", "Content-Type", "X-App-Client"}));
        QCOMPARE(get.header("Accept"), QByteArray("application/json"));
        QCOMPARE(get.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(get.header("X-App-Client"), QByteArray("windows-till/1.0.6+7"));
        QVERIFY(get.body.isEmpty());

        // From here on every request carries the token as a Bearer credential.
        api.setToken(QStringLiteral("tok-123"));
        Json body = Json::object();
        body["client_key"] = "k";
        body["lines"] = Json::array({{{"variant_id", 7}, {"qty", 1.5}}});
        body["note"] = "خرید";
        waitTask(api.post(QStringLiteral("/pos/sales"), body));
        const RecordedRequest post = service.requests().at(1);
        QCOMPARE(ours(post),
            (QList<QByteArray> {"Accept", "Content-Type", "X-App-Client", "Authorization"}));
        QCOMPARE(post.header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/json")); // no charset
        QCOMPARE(post.body,
            QByteArray(R"({"client_key":"k","lines":[{"variant_id":7,"qty":1.5}],"note":"خرید"})"));

        // A POST without a body still says it speaks JSON, and sends nothing.
        waitTask(api.post(QStringLiteral("/auth/logout")));
        const RecordedRequest logout = service.requests().at(2);
        QCOMPARE(logout.header("Content-Type"), QByteArray("application/json"));
        // An explicit zero length shows a bodiless POST still sends an empty payload rather than
        // omitting it.
        QCOMPARE(logout.header("Content-Length"), QByteArray("0"));
        QVERIFY(logout.body.isEmpty());
    }

    void bytesAsksForPdf()
    {
        FakeService service;
        CannedReply pdf;
        pdf.body = "%PDF-1.4 raw";
        pdf.contentType = "application/pdf";
        // The first call expects the PDF reply and the second the 404 JSON reply, so the same path
        // answers both ways in turn.
        service.on(
            "GET", "/invoices/9/pdf", {pdf, CannedReply::of(404, {{"message", "پیدا نشد"}})});
        ApiClient api(service.baseUrl());
        api.setToken(QStringLiteral("t"));

        QCOMPARE(
            waitTask(api.bytes(QStringLiteral("/invoices/9/pdf"))), QByteArray("%PDF-1.4 raw"));
        const RecordedRequest request = service.requests().at(0);
        // bytes() sends no Content-Type for a GET, unlike get() above, and asks for PDF while
        // still accepting JSON for error replies.
        QCOMPARE(ours(request), (QList<QByteArray> {"Accept", "X-App-Client", "Authorization"}));
        QCOMPARE(request.header("Accept"), QByteArray("application/pdf, application/json"));

        // A refused download is read as JSON for its message, so the 404 text reaches the
        // exception just as it would for a JSON call.
        const auto error = failureOf(api.bytes(QStringLiteral("/invoices/9/pdf")));
        QVERIFY(error);
        QCOMPARE(error->status, 404);
        QCOMPARE(error->message, QStringLiteral("پیدا نشد"));
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: the call succeeds with an empty object
        QTest::addColumn<bool>("twoFactor");

        // Rows with an empty message expect success: any 2xx body that is empty, a list, or not
        // JSON at all becomes an empty object.
        QTest::newRow("2xx empty body") << 200 << QByteArray() << QString() << false;
        QTest::newRow("2xx list") << 200 << QByteArray("[1,2]") << QString() << false;
        QTest::newRow("2xx not json") << 200 << QByteArray("<html>") << QString() << false;
        // For 422 the message is the first text of the first errors list, here "must be positive"
        // from qty; the next two rows fall back to the top-level message when that list is empty
        // or starts with a number.
        QTest::newRow("422 english validation text")
            << 422 << QByteArray(R"({"errors":{"qty":["must be positive","x"],"b":["y"]}})")
            << "must be positive" << false;
        QTest::newRow("422 first list empty falls to message")
            << 422 << QByteArray(R"({"errors":{"qty":[]},"message":"مقدار نادرست"})")
            << "مقدار نادرست" << false;
        QTest::newRow("422 first element not text falls to message")
            << 422 << QByteArray(R"({"errors":{"qty":[5]},"message":"خطا"})") << "خطا" << false;
        // Unreadable bodies and top-level messages in Latin letters both give the general text,
        // while a top-level message in Persian is passed through; the 422 row above shows a
        // validation entry in English is passed through too.
        QTest::newRow("500 html") << 500 << QByteArray("<h1>oops</h1>") << generalText << false;
        QTest::newRow("latin message only")
            << 400 << QByteArray(R"({"message":"Bad request"})") << generalText << false;
        QTest::newRow("persian message")
            << 409 << QByteArray(R"({"message":"شیفت باز است"})") << "شیفت باز است" << false;
        // twoFactor is set only when two_factor is the JSON boolean true; the text "true" and the
        // number 1 leave it false.
        QTest::newRow("401 two factor true")
            << 401 << QByteArray(R"({"message":"کد لازم است","two_factor":true})") << "کد لازم است"
            << true;
        QTest::newRow("two factor as text")
            << 401 << QByteArray(R"({"message":"کد","two_factor":"true"})") << "کد" << false;
        QTest::newRow("two factor as number")
            << 403 << QByteArray(R"({"message":"کد","two_factor":1})") << "کد" << false;
    }

    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, twoFactor);

        FakeService service;
        CannedReply reply;
        reply.status = status;
        reply.body = body;
        service.on("POST", "/x", {reply});
        ApiClient api(service.baseUrl());

        // A succeeding call must return exactly an empty object, whatever the 2xx body held.
        if (message.isEmpty()) {
            QCOMPARE(waitTask(api.post(QStringLiteral("/x"))), Json::object());
            return;
        }
        const auto error = failureOf(api.post(QStringLiteral("/x")));
        QVERIFY(error);
        QCOMPARE(error->status, status);
        QCOMPARE(error->message, message);
        QCOMPARE(error->twoFactor, twoFactor);
        // toString joins status and message, e.g. a 409 reply gives ApiException(409) followed by
        // a colon and the message text.
        QCOMPARE(
            error->toString(), QStringLiteral("ApiException(%1): %2").arg(status).arg(message));
    }

    void noAnswerIsStatusZero_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("json") << "/me";
        QTest::newRow("bytes") << "/invoices/1/pdf";
    }

    void noAnswerIsStatusZero()
    {
        QFETCH(QString, path);
        FakeService service;
        CannedReply silent;
        // A silent reply takes the request and never answers, so only the client's own time limits
        // can end the call.
        silent.silent = true;
        service.on("GET", path, {silent});
        // Both durations after the null argument are cut to 300 ms so the silent reply fails
        // quickly instead of waiting out the defaults.
        ApiClient api(service.baseUrl(), nullptr, std::chrono::milliseconds(300),
            std::chrono::milliseconds(300));

        // Paths ending in pdf go through bytes() and the rest through get(), so one set of rows
        // covers both read paths.
        const auto error = path.endsWith(QLatin1String("pdf")) ? failureOf(api.bytes(path))
                                                               : failureOf(api.get(path));
        QVERIFY(error);
        QCOMPARE(error->status, 0);
        QCOMPARE(error->message, connectionText);
        QCOMPARE(service.requests().size(), 1); // never retried
    }

    void bodyThatFallsSilentFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("json") << "/me";
        QTest::newRow("bytes") << "/invoices/1/pdf";
    }

    void bodyThatFallsSilentFails()
    {
        // Headers and half a body, then nothing: a connection gone without a reset.
        QFETCH(QString, path);
        QTcpServer server;
        const QString baseUrl = answerByHand(server, [](QTcpSocket *socket) {
            // Content-Length announces 8 bytes but only the 5 of {"a": are written and the socket
            // stays open, so the read can only end by the client's inactivity limit, reported as
            // status 0.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Content-Length: 8\r\n\r\n{\"a\":");
        });
        ApiClient api(
            baseUrl, nullptr, std::chrono::milliseconds(300), std::chrono::milliseconds(300));
        const auto error = path.endsWith(QLatin1String("pdf")) ? failureOf(api.bytes(path))
                                                               : failureOf(api.get(path));
        QVERIFY(error);
        QCOMPARE(error->status, 0);
        QCOMPARE(error->message, connectionText);
    }

    // A reply larger than any the service sends is refused with the general message and its
    // status, whether its length is announced or only found as it arrives.
    void tooLargeReplyIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("announced");
        QTest::newRow("json, announced") << "/me" << 200 << true;
        QTest::newRow("json, found as it comes") << "/me" << 200 << false;
        QTest::newRow("json refusal") << "/me" << 422 << true;
        QTest::newRow("bytes, announced") << "/invoices/1/pdf" << 200 << true;
        QTest::newRow("bytes, found as it comes") << "/invoices/1/pdf" << 200 << false;
    }

    void tooLargeReplyIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, announced);
        const bool pdf = path.endsWith(QLatin1String("pdf"));
        // One byte over the client's limit for this kind of reply: maxDocument for PDFs,
        // maxJsonReply for JSON.
        const qint64 size = (pdf ? ApiClient::maxDocument : ApiClient::maxJsonReply) + 1;
        QTcpServer server;
        const QString baseUrl = answerByHand(server, [=](QTcpSocket *socket) {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
            // Announced: the Content-Length alone is over the limit and only one byte follows, so
            // the client must refuse from the header. Otherwise one chunk whose hex size line is
            // followed by that many spaces, so the limit is only crossed while reading.
            if (announced)
                head += "Content-Length: " + QByteArray::number(size) + "\r\n\r\n[";
            else
                head += "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(size, 16) + "\r\n"
                    + QByteArray(size, ' ');
            socket->write(head);
        });
        ApiClient api(baseUrl);
        const auto error = pdf ? failureOf(api.bytes(path)) : failureOf(api.get(path));
        QVERIFY(error);
        // The reply's own status is kept even though its body is refused, whether 200 or 422.
        QCOMPARE(error->status, status);
        QCOMPARE(error->message, generalText);
    }

    void slowBodyThatKeepsArrivingIsNotCutOff()
    {
        // Ten pieces 100 ms apart: four times the limit in all, never silent for as long.
        QTcpServer server;
        const QString baseUrl = answerByHand(server, [](QTcpSocket *socket) {
            // Content-Length 17 counts the 6 bytes of {"a":", the nine x's and the closing two
            // bytes: 6 + 9 + 2 = 17.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Content-Length: 17\r\n\r\n{\"a\":\"");
            auto *trickle = new QTimer(socket);
            QObject::connect(
                trickle, &QTimer::timeout, socket, [socket, trickle, sent = 0]() mutable {
                    socket->write(++sent < 10 ? "x" : "\"}");
                    if (sent == 10)
                        trickle->stop();
                });
            // Each 100 ms gap is a third of the 300 ms limit given below, so the limit must apply
            // to silence between pieces and not to the whole reply.
            trickle->start(100);
        });
        ApiClient api(baseUrl, nullptr, std::chrono::milliseconds(300));
        // Nine x's, one per tick before the last.
        QCOMPARE(waitTask(api.get(QStringLiteral("/slow")))["a"], "xxxxxxxxx");
    }

    void redirectsAreFailuresAndCarryNoToken_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("GET 302") << QByteArray("GET") << 302;
        QTest::newRow("POST 302") << QByteArray("POST") << 302;
        QTest::newRow("POST 307") << QByteArray("POST") << 307;
        QTest::newRow("POST 303") << QByteArray("POST") << 303;
    }

    void redirectsAreFailuresAndCarryNoToken()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        FakeService elsewhere;
        elsewhere.on("GET", "/pos/sales", {CannedReply::of(200, {{"ok", true}})});
        elsewhere.on("POST", "/pos/sales", {CannedReply::of(201, {{"ok", true}})});
        FakeService service;
        // The redirect points at a second fake service whose routes would answer with success, so
        // a followed redirect would both succeed and be recorded there.
        CannedReply moved = CannedReply::of(status, Json::object());
        moved.headers = {{"Location", (elsewhere.baseUrl() + "/pos/sales").toUtf8()}};
        service.on(method, "/pos/sales", {moved});
        ApiClient api(service.baseUrl());
        // The token that must not be carried to the Location target.
        api.setToken(QStringLiteral("secret-token"));

        const auto error = method == "GET"
            ? failureOf(api.get(QStringLiteral("/pos/sales")))
            : failureOf(api.post(QStringLiteral("/pos/sales"), Json::object()));
        QVERIFY(error);
        // A redirect is reported with its own 3xx status and the general message, for GET and POST
        // alike, whatever the redirect code.
        QCOMPARE(error->status, status);
        QCOMPARE(error->message, generalText);
        QTest::qWait(100); // a followed redirect would have arrived by now
        QVERIFY(elsewhere.requests().isEmpty());

        // The PDF download refuses a redirect the same way.
        service.on("GET", "/invoices/1/pdf", {moved});
        // The same redirect reply is now registered for the PDF path, and bytes() must also stop
        // at it without contacting the other service.
        const auto pdfError = failureOf(api.bytes(QStringLiteral("/invoices/1/pdf")));
        QVERIFY(pdfError);
        QCOMPARE(pdfError->status, status);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void droppedConnectionAndRefusal()
    {
        FakeService service;
        CannedReply drop;
        drop.drop = true;
        service.on("POST", "/pos/sales", {drop});
        ApiClient api(service.baseUrl());
        auto error = failureOf(api.post(QStringLiteral("/pos/sales"), Json::object()));
        QVERIFY(error);
        // A dropped connection surfaces as status 0 with the connection message, never as a retry
        // or a success.
        QCOMPARE(error->status, 0);
        QCOMPARE(error->message, connectionText);

        // A port with nobody listening.
        QTcpServer closed;
        // Takes a port the system just handed out and releases it at once, so the next connection
        // there finds no listener.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        ApiClient nobody(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
        error = failureOf(nobody.get(QStringLiteral("/me")));
        QVERIFY(error);
        // Only the status is checked for a refused connection.
        QCOMPARE(error->status, 0);
    }

private:
    // The headers this client chose, in order, without the ones the HTTP stack adds for transport.
    static QList<QByteArray> ours(const RecordedRequest &request)
    {
        // Names the HTTP stack may add on its own; compared without case because header names are
        // case-insensitive.
        static const QList<QByteArray> transport = {"Host", "Content-Length", "Connection",
            "Accept-Encoding", "Accept-Language", "User-Agent"};
        QList<QByteArray> names;
        for (const QByteArray &name : request.headerNames()) {
            const bool isTransport = std::any_of(transport.begin(), transport.end(),
                [&](auto &t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
            if (!isTransport)
                names.append(name);
        }
        return names;
    }
};

// Runs the cases under a QCoreApplication; the network replies and timers still need the event
// loop that waitTask runs.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "tst_api_client.moc"

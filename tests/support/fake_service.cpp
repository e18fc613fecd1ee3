/*
 * Serves a scripted HTTP/1.1 API on a loopback port for wire tests. serve keeps each socket's
 * unread bytes in a dynamic property and splits out every complete request by its blank line and
 * Content-Length. Each request is recorded in m_requests, announced through received and passed to
 * answer. answer asks the optional handler first, then the script keyed by method and path, and
 * falls back to a 404 with an empty object. A reply may be delayed, withheld, or turned into an
 * aborted connection; RecordedRequest's helpers read back what was recorded.
 */
#include "fake_service.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// Returns the first header whose name matches, so a repeated header yields only its earliest
// value.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

QString RecordedRequest::path() const
{
    // Cuts at the first '?' if there is one; e.g. "/api/v1/items?page=2" gives "/items", while a
    // target without the prefix is kept whole.
    QString path = QString::fromUtf8(
        target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
    if (path.startsWith(QLatin1String("/api/v1")))
        path = path.mid(7);
    return path;
}

QString RecordedRequest::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QString() : QString::fromUtf8(target.mid(mark + 1));
}

json::Json RecordedRequest::json() const
{
    // A body that does not parse yields a default-constructed Json instead of failing.
    return json::parse(body).value_or(json::Json());
}

CannedReply CannedReply::of(int status, const json::Json &body, int delayMs)
{
    CannedReply reply;
    reply.status = status;
    reply.body = json::dump(body);
    reply.delayMs = delayMs;
    return reply;
}

FakeService::FakeService(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
    // Port 0 lets the system pick a free port, which port() and baseUrl() read back afterwards.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port());
}

void FakeService::on(const QByteArray &method, const QString &path, QList<CannedReply> replies)
{
    m_script.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(replies));
}

void FakeService::setHandler(
    std::function<std::optional<CannedReply>(const RecordedRequest &)> handler)
{
    m_handler = std::move(handler);
}

QList<RecordedRequest> FakeService::requestsTo(const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        if (request.path() == path)
            matching.append(request);
    }
    return matching;
}

void FakeService::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // Bytes left from an earlier readyRead, such as a head split across packets, are kept in
        // the socket's "buffer" property and joined to the new data.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        // Several requests may arrive on one kept-alive connection.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                break;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            RecordedRequest request;
            const QList<QByteArray> start = lines.first().trimmed().split(' ');
            request.method = start.value(0);
            request.target = start.value(1);
            // Without a Content-Length header the body is taken as empty.
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
                if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            // The body has not fully arrived, so wait for more and leave all unconsumed bytes,
            // head included, to be parsed again; e.g. end 100 with length 20 needs 124 bytes.
            if (buffer.size() < end + 4 + length)
                break;
            request.body = buffer.mid(end + 4, length);
            // Removing exactly the head and body lets the loop find the next request on the same
            // connection.
            buffer.remove(0, end + 4 + length);
            m_requests.append(request);
            Q_EMIT received(request);
            answer(socket, request);
        }
        socket->setProperty("buffer", buffer);
    });
}

void FakeService::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    CannedReply reply = CannedReply::of(404, json::Json::object());
    std::optional<CannedReply> handled = m_handler ? m_handler(request) : std::nullopt;
    if (handled) {
        reply = *handled;
    } else {
        auto it = m_script.find(
            QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path());
        // With several replies left, the first is consumed; the last is returned without removal,
        // so it repeats. E.g. [503, 200] gives 503, then 200 for every later request.
        if (it != m_script.end() && !it->isEmpty())
            reply = it->size() > 1 ? it->takeFirst() : it->first();
    }
    if (reply.silent)
        return;

    // The QPointer lets a delayed send notice that the socket was deleted after a disconnect.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard)
            return;
        if (reply.drop) {
            guard->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        if (!reply.contentType.isEmpty())
            out += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
        out += reply.body;
        guard->write(out);
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, send);
    else
        send();
}

/*
 * Runs a loopback HTTPS server whose certificate and key are generated once per process by the
 * openssl command in a temporary folder. The constructor loads that identity into the server's TLS
 * configuration. If generation fails, TLS is unavailable or the port cannot be opened, it records
 * a readable error instead of listening. Each connection collects bytes until a blank line ends
 * the request head. answer then looks up the reply by path, counts the hit and writes the reply,
 * either whole and closing or cut short and left open.
 */
#include "https_service.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>

namespace {

struct Identity
{
    QSslCertificate certificate;
    QSslKey key;
    QString error;
};

// One throw-away certificate per test program, for 127.0.0.1 only, valid for a day.
const Identity &identity()
{
    // A function-local static set by a lambda runs generation only on first use; every later
    // HttpsService shares the same certificate or the same error.
    static const Identity made = [] {
        Identity out;
        // The folder and its PEM files are removed when dir leaves scope, after their contents
        // have been read into memory.
        QTemporaryDir dir;
        if (!dir.isValid()) {
            out.error = QStringLiteral("no temporary folder");
            return out;
        }
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem")),
                QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // A thirty-second timeout and a non-zero exit both end here, with whatever openssl wrote
        // to its error stream.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            out.error = QStringLiteral("openssl failed: ")
                + QString::fromLocal8Bit(openssl.readAllStandardError());
            return out;
        }
        QFile cert(dir.filePath(QStringLiteral("cert.pem")));
        QFile key(dir.filePath(QStringLiteral("key.pem")));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("certificate files missing");
            return out;
        }
        out.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
        out.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
        if (out.certificate.isNull() || out.key.isNull())
            out.error = QStringLiteral("certificate unreadable");
        return out;
    }();
    return made;
}

} // namespace

HttpsService::HttpsService(QObject *parent)
    : QObject(parent)
{
    const Identity &id = identity();
    if (!id.error.isEmpty()) {
        m_error = id.error;
        return;
    }
    if (!QSslSocket::supportsSsl()) {
        m_error = QStringLiteral("no TLS backend");
        return;
    }
    m_certificate = id.certificate;
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    server.setLocalCertificate(id.certificate);
    server.setPrivateKey(id.key);
    server.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    m_server.setSslConfiguration(server);

    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        // QSslServer queues QSslSocket objects, which is why the cast holds; parenting to this
        // deletes sockets still open when the service goes away.
        while (auto *socket = static_cast<QSslSocket *>(m_server.nextPendingConnection())) {
            socket->setParent(this);
            // One shared buffer per connection, living as long as the lambda that holds it.
            auto head = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::readyRead, socket, [this, socket, head] {
                head->append(socket->readAll());
                // A request counts as complete once its head ends; the whole buffer, including any
                // bytes after the blank line, is passed on and then cleared.
                if (head->contains("\r\n\r\n") && !head->isEmpty()) {
                    const QByteArray request = *head;
                    head->clear();
                    answer(socket, request);
                }
            });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        m_error = m_server.errorString();
}

QString HttpsService::url(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

QSslConfiguration HttpsService::clientConfiguration() const
{
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    client.setCaCertificates({m_certificate});
    return client;
}

void HttpsService::serve(const QString &path, HttpsReply reply)
{
    m_replies.insert(path, std::move(reply));
}

void HttpsService::answer(QSslSocket *socket, const QByteArray &head)
{
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    QString path = requestLine.size() >= 2 ? QString::fromUtf8(requestLine.at(1)) : QString();
    // The query is dropped so hits and replies are keyed by path alone; e.g. "/file?x=1" counts as
    // "/file".
    path = path.left(
        path.indexOf(QLatin1Char('?')) < 0 ? path.size() : path.indexOf(QLatin1Char('?')));
    m_hits[path] += 1;
    // Unknown paths get a 404 with a short body, sent whole and closed.
    const HttpsReply reply = m_replies.value(path, HttpsReply {404, "not here", -1});

    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n"
        + "Content-Type: application/octet-stream\r\n"
        + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // A stalled reply still announces the full Content-Length but sends only stallAfter body bytes
    // and stays open, so the client keeps waiting; e.g. a 1000-byte body with stallAfter 100 sends
    // 100 bytes.
    if (reply.stallAfter < 0)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += reply.stallAfter < 0 ? reply.body : reply.body.left(reply.stallAfter);
    socket->write(out);
    if (reply.stallAfter < 0)
        socket->disconnectFromHost(); // after the buffered bytes are written
}

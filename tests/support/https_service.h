#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>

struct HttpsReply
{
    int status = 200;
    QByteArray body;
    qint64 stallAfter = -1; // send this many body bytes, then nothing more (-1: all)

    static HttpsReply of(QByteArray body) { return {200, std::move(body), -1}; }
};

// A loopback HTTPS/1.1 server for download tests. Its certificate is made for the run of the
// test program (openssl, into a temporary folder) and is trusted only where the test hands out
// `clientConfiguration()`; no system trust store ever learns of it.
class HttpsService : public QObject
{
    Q_OBJECT
public:
    explicit HttpsService(QObject *parent = nullptr);

    // False when no certificate could be made or the port could not be opened; see error().
    bool isReady() const { return m_server.isListening(); }
    QString error() const { return m_error; }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const; // https://127.0.0.1:PORT/path

    // TLS settings that trust this server's certificate and nothing else.
    QSslConfiguration clientConfiguration() const;

    void serve(const QString &path, HttpsReply reply);
    int hits(const QString &path) const { return m_hits.value(path); }

private:
    void answer(class QSslSocket *socket, const QByteArray &head);

    QSslServer m_server;
    QSslCertificate m_certificate;
    QHash<QString, HttpsReply> m_replies;
    QHash<QString, int> m_hits;
    QString m_error;
};

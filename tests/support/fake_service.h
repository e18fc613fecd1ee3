#pragma once

#include "json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

// One request as it came over the socket, headers in their order and spelling.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    QList<QByteArray> headerNames() const;
    QString path() const; // target without the "/api/v1" prefix and without the query
    QString query() const;
    json::Json json() const;
};

struct CannedReply
{
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";
    int delayMs = 0;
    bool silent = false; // accept the request and never answer
    bool drop = false; // close the connection without a reply
    QList<QPair<QByteArray, QByteArray>> headers; // more headers, in order

    static CannedReply of(int status, const json::Json &body, int delayMs = 0);
};

// A loopback HTTP/1.1 service for wire tests: records every request and answers from a script.
class FakeService : public QObject
{
    Q_OBJECT
public:
    explicit FakeService(QObject *parent = nullptr);

    QString baseUrl() const; // http://127.0.0.1:PORT/api/v1
    quint16 port() const { return m_server.serverPort(); }

    // Replies for METHOD and path (without /api/v1 and query), used in order; the last repeats.
    void on(const QByteArray &method, const QString &path, QList<CannedReply> replies);
    // A handler consulted before the script; return std::nullopt to fall through.
    void setHandler(std::function<std::optional<CannedReply>(const RecordedRequest &)> handler);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void received(const RecordedRequest &request);

private:
    void serve(class QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);

    QTcpServer m_server;
    QList<RecordedRequest> m_requests;
    QHash<QString, QList<CannedReply>> m_script;
    std::function<std::optional<CannedReply>(const RecordedRequest &)> m_handler;
};

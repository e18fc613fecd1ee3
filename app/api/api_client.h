#pragma once

#include "api_exception.h"
#include "json.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>

#include <chrono>
#include <optional>

class QNetworkReply;

// JSON over HTTPS to the service, one request per call, with the bearer token once signed in.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    using Json = json::Json;

    // No reply of the service comes near these; a larger one is refused with the general
    // message before it fills the memory or holds the interface while it is read.
    static constexpr qint64 maxJsonReply = qint64(32) << 20;
    static constexpr qint64 maxDocument = qint64(64) << 20;

    explicit ApiClient(QString baseUrl, QObject *parent = nullptr,
        std::chrono::milliseconds jsonLimit = std::chrono::seconds(20),
        std::chrono::milliseconds bytesLimit = std::chrono::seconds(60));

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    QCoro::Task<Json> get(const QString &path);
    // `get` that gives a successful reply's body unparsed, for a large reply that its caller
    // reads on a worker. A refusal fails as it does for `get`.
    QCoro::Task<QByteArray> getBody(const QString &path);
    QCoro::Task<Json> post(const QString &path, std::optional<Json> body = std::nullopt);
    // `post` for a request that records something: a success whose body is not a JSON object
    // fails as an ApiException with its status, since it says nothing readable of the record.
    QCoro::Task<Json> postRecord(const QString &path, Json body);
    QCoro::Task<Json> patch(const QString &path, Json body);
    QCoro::Task<QByteArray> bytes(const QString &path);

    // The user's message for an error reply: the first validation text, a Persian "message",
    // or the general message.
    static QString _message(const Json &reply);
    static bool _isPersian(const QString &text);

private:
    struct Outcome
    {
        int status = 0;
        QByteArray body;
    };

    QCoro::Task<Json> _send(QByteArray method, QString path, std::optional<Json> body);
    QCoro::Task<Outcome> _sendJson(QByteArray method, QString path, std::optional<Json> body);
    [[noreturn]] static void _refuse(const Outcome &outcome, const Json &reply);
    QNetworkRequest request(
        const QString &path, const QByteArray &accept, bool withContentType) const;
    QCoro::Task<Outcome> exchange(QNetworkRequest request, QByteArray method, QByteArray body,
        std::chrono::milliseconds limit, qint64 maxBody);

    QNetworkAccessManager m_network;
    QString m_baseUrl;
    std::optional<QString> m_token;
    std::chrono::milliseconds m_jsonLimit;
    std::chrono::milliseconds m_bytesLimit;
};

// Text as one URL query component: percent-encoded, a space as "+".
QString queryComponent(const QString &text);

// A reply whose shape we cannot read is a failed request like any other, with the general
// message, so that callers handle it where they handle the service's own refusals.
template <typename Read> auto readReply(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const json::FormatError &) {
        throw ApiException(ApiException::generalMessage(), 200);
    }
}

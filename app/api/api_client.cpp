/*
 * Sends requests to one configured service and turns each reply into a value or an ApiException.
 * Every public call ends in exchange. The JSON calls go through _sendJson, which builds the
 * request with its headers and token and applies the JSON time and size limits. exchange waits
 * under a silence timer and a body cap, then returns the status and the raw body. Callers keep a
 * 2xx reply; _refuse and bytes turn a 3xx into the general message and any other status into the
 * message read by _message.
 */
#include "api_client.h"

#include "config.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace {

// Errors below HTTP (socket, TLS, proxy, a broken stream): nothing usable came back. Qt also
// reports some statuses as protocol errors (400 is one); those are replies and keep their status.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt's codes 1 to 199 are its network-layer and proxy errors, where no usable reply arrived.
    const int code = int(error);
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolFailure;
}

} // namespace

// jsonLimit bounds the silence of JSON calls, and bytesLimit bounds the silence of bytes().
ApiClient::ApiClient(QString baseUrl, QObject *parent, std::chrono::milliseconds jsonLimit,
    std::chrono::milliseconds bytesLimit)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_jsonLimit(jsonLimit)
    , m_bytesLimit(bytesLimit)
{
    // Our own limits cover the wait for the status and any silence after it; a body that keeps
    // arriving may take as long as it takes.
    m_network.setTransferTimeout(0);
    // The token goes to the configured service and nowhere else; a 3xx is a failed call.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<ApiClient::Json> ApiClient::get(const QString &path)
{
    return _send("GET", path, std::nullopt);
}

QCoro::Task<ApiClient::Json> ApiClient::post(const QString &path, std::optional<Json> body)
{
    return _send("POST", path, std::move(body));
}

QCoro::Task<ApiClient::Json> ApiClient::postRecord(const QString &path, Json body)
{
    const Outcome outcome = co_await _sendJson("POST", path, std::move(body));
    // The body is parsed before the status is checked, so that a refusal can still show the
    // service's message.
    const std::optional<Json> reply = json::parse(outcome.body);
    if (outcome.status >= 200 && outcome.status <= 299) {
        // A 201 whose body is "[]" throws with status 201, not with a connection error.
        if (!reply || !reply->is_object())
            throw ApiException(ApiException::generalMessage(), outcome.status);
        co_return *reply;
    }
    // _refuse never returns, so no co_return follows it.
    _refuse(outcome, reply && reply->is_object() ? *reply : Json::object());
}

QCoro::Task<ApiClient::Json> ApiClient::patch(const QString &path, Json body)
{
    return _send("PATCH", path, std::move(body));
}

QNetworkRequest ApiClient::request(
    const QString &path, const QByteArray &accept, bool withContentType) const
{
    // The path is appended as plain text: it must start with "/" and bring its own query encoding,
    // as with queryComponent.
    QNetworkRequest request(QUrl(m_baseUrl + path));
    request.setRawHeader("Accept", accept);
    if (withContentType)
        request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-App-Client", config::appClient().toUtf8());
    // Without a token the request goes out with no Authorization header.
    if (m_token)
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    return request;
}

QCoro::Task<QByteArray> ApiClient::getBody(const QString &path)
{
    Outcome outcome = co_await _sendJson("GET", path, std::nullopt);
    if (outcome.status >= 200 && outcome.status <= 299)
        co_return std::move(outcome.body);
    _refuse(outcome, json::parseObject(outcome.body));
}

QCoro::Task<ApiClient::Json> ApiClient::_send(
    QByteArray method, QString path, std::optional<Json> body)
{
    const Outcome outcome = co_await _sendJson(std::move(method), std::move(path), std::move(body));
    Json reply = json::parseObject(outcome.body);
    if (outcome.status >= 200 && outcome.status <= 299)
        co_return reply;
    _refuse(outcome, reply);
}

QCoro::Task<ApiClient::Outcome> ApiClient::_sendJson(
    QByteArray method, QString path, std::optional<Json> body)
{
    // With no body the bytes are empty, and exchange still sends them for POST and PATCH.
    const QByteArray bytes = body ? json::dump(*body) : QByteArray();
    co_return co_await exchange(
        request(path, "application/json", true), method, bytes, m_jsonLimit, maxJsonReply);
}

void ApiClient::_refuse(const Outcome &outcome, const Json &reply)
{
    // Redirects are not followed, so a 3xx arrives here as a status, and its body is not used.
    if (outcome.status >= 300 && outcome.status <= 399)
        throw ApiException(ApiException::generalMessage(), outcome.status);
    // The reply's "two_factor" flag is carried on the exception for the caller to test.
    throw ApiException(_message(reply), outcome.status, json::flag(reply, "two_factor"));
}

QCoro::Task<QByteArray> ApiClient::bytes(const QString &path)
{
    // JSON is accepted next to PDF so that a refusal can still carry a readable message; the
    // longer limit and the 64 MiB cap apply.
    Outcome outcome = co_await exchange(request(path, "application/pdf, application/json", false),
        "GET", {}, m_bytesLimit, maxDocument);
    if (outcome.status >= 200 && outcome.status <= 299)
        co_return std::move(outcome.body);
    if (outcome.status >= 300 && outcome.status <= 399)
        throw ApiException(ApiException::generalMessage(), outcome.status);
    throw ApiException(_message(json::parseObject(outcome.body)), outcome.status, false);
}

QCoro::Task<ApiClient::Outcome> ApiClient::exchange(QNetworkRequest request, QByteArray method,
    QByteArray body, std::chrono::milliseconds limit, qint64 maxBody)
{
    // POST and PATCH always carry a body, empty when there is nothing to send.
    const bool sendsBody = method != "GET";
    // Because of deleteLater, the reply is freed later by the event loop on every way out of this
    // coroutine, including a throw.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(sendsBody
            ? m_network.sendCustomRequest(request, method, body)
            : m_network.sendCustomRequest(request, method),
        [](QNetworkReply *r) { r->deleteLater(); });

    // The limit runs until the status and headers arrive, then again after every piece of the
    // body: a reply that falls silent for that long is abandoned.
    auto timedOut = std::make_shared<bool>(false);
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    limitTimer.setInterval(limit);
    QObject::connect(&limitTimer, &QTimer::timeout, reply.get(), [r = reply.get(), timedOut] {
        *timedOut = true;
        r->abort();
    });
    // A body past the limit is abandoned as soon as it is announced or has arrived.
    auto tooLarge = std::make_shared<bool>(false);
    // Restarts the silence timer on the headers and on each chunk. With the JSON cap of 32 MiB, a
    // Content-Length of 40 MiB aborts as soon as the headers arrive.
    const auto progressed = [&limitTimer, r = reply.get(), tooLarge, maxBody] {
        limitTimer.start();
        const QVariant announced = r->header(QNetworkRequest::ContentLengthHeader);
        if (!*tooLarge
            && (r->bytesAvailable() > maxBody
                || (announced.isValid() && announced.toLongLong() > maxBody))) {
            *tooLarge = true;
            r->abort();
        }
    };
    // The timer is the context of these connections, so they are cut when this local timer is
    // destroyed.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &limitTimer, progressed);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &limitTimer, progressed);
    limitTimer.start();

    // Resumes once the reply has finished, whether it completed, was aborted or failed.
    co_await reply.get();
    limitTimer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An oversized reply that did bring a status is a service reply and keeps that status; checked
    // before the next line, which would report it as status 0.
    if (*tooLarge && status.isValid())
        throw ApiException(ApiException::generalMessage(), status.toInt());
    if (*timedOut || *tooLarge || !status.isValid() || isTransportError(reply->error()))
        throw ApiException(ApiException::connectionMessage(), 0);
    // The body read here is at most maxBody bytes, since a larger one was aborted.
    co_return Outcome {status.toInt(), reply->readAll()};
}

bool ApiClient::_isPersian(const QString &text)
{
    // One character in U+0600–U+06FF is enough, so "Error ب" counts.
    return std::any_of(text.begin(), text.end(),
        [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

QString ApiClient::_message(const Json &reply)
{
    if (reply.is_object()) {
        const auto errors = reply.find("errors");
        if (errors != reply.end() && errors->is_object() && !errors->empty()) {
            // For {"errors":{"phone":["text"]}} this gives "text": the first entry as the object
            // iterates, if its value is an array whose first element is a string.
            const Json &first = errors->begin().value();
            if (first.is_array() && !first.empty() && first.front().is_string())
                return json::toQString(first.front().get<std::string>());
        }
        const auto message = reply.find("message");
        if (message != reply.end() && message->is_string()) {
            const QString text = json::toQString(message->get<std::string>());
            // An empty message or one in another script falls through to the general message.
            if (!text.isEmpty() && _isPersian(text))
                return text;
        }
    }
    return ApiException::generalMessage();
}

QString queryComponent(const QString &text)
{
    // The space is excluded from encoding so that it can become "+": "a b&c" gives "a+b%26c".
    QByteArray encoded = QUrl::toPercentEncoding(text, " ");
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

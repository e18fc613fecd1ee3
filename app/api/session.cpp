#include "session.h"

#include "config.h"
#include "journal.h"
#include "local_file.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include <QFile>
#include <QPointer>

namespace {

SecureStore &store()
{
    return platform::require<SecureStore>("secure store");
}

} // namespace

Profile Profile::fromJson(const json::Json &me)
{
    const json::Json &user = json::object(me, "user");
    const json::Json &shop = json::object(me, "shop");
    Profile profile;
    profile.name = json::textForm(user, "name");
    profile.email = json::textForm(user, "email");
    profile.shopName = json::textForm(shop, "name");
    const json::Json *unit = json::member(shop, "unit");
    profile.unit = unit && unit->is_string() && unit->get<std::string>() == "rial"
        ? QStringLiteral("rial")
        : QStringLiteral("toman");
    for (const json::Json &permission : json::list(me, "permissions"))
        profile.permissions.insert(json::textForm(permission));
    return profile;
}

Session::Session(const QString &baseUrl, QObject *parent)
    : Session(new ApiClient(baseUrl), parent)
{
}

Session::Session(ApiClient *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    m_api->setParent(this);
    m_journal = std::make_unique<Journal>(*this);
}

Session::~Session() = default;

QString Session::unit() const
{
    return m_profile ? m_profile->unit : QStringLiteral("toman");
}

bool Session::can(const QString &permission) const
{
    return m_profile && m_profile->can(permission);
}

QString Session::deviceLabel()
{
    return QStringLiteral("Windows · صندوق زلورا %1").arg(QLatin1String(config::versionName));
}

json::Json Session::loginBody(
    const QString &email, const QString &password, const std::optional<QString> &code)
{
    json::Json body = json::Json::object();
    body["email"] = json::toStd(email.trimmed());
    body["password"] = json::toStd(password);
    if (code && !code->trimmed().isEmpty())
        body["code"] = json::toStd(code->trimmed());
    body["device"] = json::toStd(deviceLabel());
    return body;
}

QCoro::Task<Profile> Session::fetchProfile()
{
    const std::optional<QString> askedWith = m_api->token();
    const json::Json me = co_await m_api->get(QStringLiteral("/me"));
    Profile profile = readReply([&] { return Profile::fromJson(me); });
    m_profileFromCopy = false;
    // Kept for a start without a connection, tied to the token it was given for (by a mark
    // that cannot be used as the token).
    if (const std::optional<QString> path = localfile::path(profileCopyName); path && askedWith) {
        json::Json copy = json::Json::object();
        copy["token"] = json::toStd(Journal::tokenMarkOf(*askedWith));
        copy["me"] = me;
        localfile::replace(*path, json::dump(copy));
    }
    co_return profile;
}

std::optional<Profile> Session::_profileCopy() const
{
    const std::optional<QString> path = localfile::path(profileCopyName);
    const std::optional<QByteArray> bytes = path ? localfile::read(*path) : std::nullopt;
    const std::optional<json::Json> copy = bytes ? json::parse(*bytes) : std::nullopt;
    const std::optional<QString> &token = m_api->token();
    if (!copy || !copy->is_object() || !token
        || json::textForm(*copy, "token") != Journal::tokenMarkOf(*token))
        return std::nullopt;
    try {
        Profile profile = Profile::fromJson(json::object(*copy, "me"));
        if (profile.email.isEmpty())
            return std::nullopt;
        return profile;
    } catch (const json::FormatError &) {
        return std::nullopt;
    }
}

QCoro::Task<> Session::confirmProfile()
{
    if ((m_profile && !m_profileFromCopy) || m_state != SessionState::signedIn)
        co_return;
    QPointer<Session> self(this);
    std::optional<Profile> profile;
    try {
        profile = co_await fetchProfile();
    } catch (const ApiException &) {
        co_return; // a 401 went through `call`'s rules elsewhere; here nothing changes
    } catch (const json::FormatError &) {
        co_return;
    }
    if (!self || m_state != SessionState::signedIn)
        co_return;
    m_profile = std::move(profile);
    Q_EMIT changed();
}

QCoro::Task<> Session::restore()
{
    std::optional<QString> token;
    try {
        token = co_await store().read(tokenKey);
    } catch (const std::exception &) {
        token.reset(); // an unreadable store counts as no stored token
    }
    if (!token || token->isEmpty()) {
        _set(SessionState::signedOut);
        co_return;
    }

    m_api->setToken(token);
    bool rejected = false;
    try {
        m_profile = co_await fetchProfile();
        _set(SessionState::signedIn);
        co_return;
    } catch (const ApiException &error) {
        rejected = error.status == 401 || error.status == 403;
    }
    if (rejected) {
        co_await _forget(true);
    } else {
        // No answer: trust the stored token and work from local data, with the profile it was
        // last given here.
        m_profile = _profileCopy();
        m_profileFromCopy = m_profile.has_value();
        _set(SessionState::signedIn);
    }
}

QCoro::Task<> Session::signIn(QString email, QString password, std::optional<QString> code)
{
    const json::Json reply
        = co_await m_api->post(QStringLiteral("/auth/login"), loginBody(email, password, code));
    const QString value = readReply([&] {
        QString token = json::text(reply, "token");
        if (token.isEmpty())
            throw json::FormatError("the sign-in reply has no token");
        return token;
    });
    m_api->setToken(value);
    m_endedFor.reset();
    try {
        co_await store().write(tokenKey, value);
    } catch (const std::exception &) {
        // Signed in for this run only; the next start asks for the password again.
    }
    m_profile = co_await fetchProfile();
    _set(SessionState::signedIn);
}

QCoro::Task<> Session::signOut()
{
    try {
        co_await m_api->post(QStringLiteral("/auth/logout"));
    } catch (const ApiException &) {
        // Unreachable or already rejected: sign out locally all the same.
    }
    co_await _forget();
}

QCoro::Task<> Session::_forget(bool ended)
{
    // What was kept under this token before its user was known can no longer be claimed by it.
    if (const std::optional<QString> token = m_api->token())
        m_journal->release(*token);
    if (ended) {
        // Rejected at start, before the service gave a profile: the one kept for this token.
        const std::optional<Profile> known = m_profile ? m_profile : _profileCopy();
        m_endedFor = known ? known->email : QString();
    } else {
        m_endedFor.reset();
    }
    m_api->setToken(std::nullopt);
    m_profile.reset();
    m_profileFromCopy = false;
    if (const std::optional<QString> path = localfile::path(profileCopyName))
        QFile::remove(*path);
    try {
        co_await store().remove(tokenKey);
    } catch (const std::exception &) {
        // The token is gone from memory; a store that cannot delete leaves nothing else to do.
    }
    _set(SessionState::signedOut);
}

void Session::_set(SessionState state)
{
    m_state = state;
    Q_EMIT changed();
}

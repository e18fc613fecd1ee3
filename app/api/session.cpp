#include "session.h"

#include "config.h"
#include "journal.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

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
    const json::Json me = co_await m_api->get(QStringLiteral("/me"));
    co_return readReply([&] { return Profile::fromJson(me); });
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
        co_await _forget();
    } else {
        // No answer: trust the stored token and work from local data.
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

QCoro::Task<> Session::_forget()
{
    m_api->setToken(std::nullopt);
    m_profile.reset();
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

#pragma once

#include "api_client.h"

#include <QObject>
#include <QSet>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

class Journal;

enum class SessionState { starting, signedOut, signedIn };

// The signed-in user as /me describes them.
struct Profile
{
    QString name;
    QString email;
    QString shopName;
    QString unit; // "rial" or "toman"
    QSet<QString> permissions;

    static Profile fromJson(const json::Json &me);
    bool can(const QString &permission) const { return permissions.contains(permission); }
};

// The signed-in state: owns the one ApiClient, keeps the token in the protected store and
// signs the user out when the service rejects it. Notifies `changed` after every change.
class Session : public QObject
{
    Q_OBJECT
public:
    static inline const QString tokenKey = QStringLiteral("api_token");

    explicit Session(const QString &baseUrl, QObject *parent = nullptr);
    // Takes ownership of `api`.
    explicit Session(ApiClient *api, QObject *parent = nullptr);
    ~Session() override;

    ApiClient &api() { return *m_api; }
    // The money of this computer that is kept until the service answers: it outlives sign-outs.
    Journal &journal() { return *m_journal; }
    SessionState state() const { return m_state; }
    const std::optional<Profile> &profile() const { return m_profile; }
    // The profile was not confirmed by the service in this run: started without a connection,
    // it is the last one this token was given on this computer.
    bool profileFromCopy() const { return m_profileFromCopy; }
    // The display unit: the profile's, "toman" without one.
    QString unit() const;
    // False without a profile: a permission nobody confirmed is treated as missing.
    bool can(const QString &permission) const;

    QCoro::Task<> restore();
    QCoro::Task<> signIn(QString email, QString password, std::optional<QString> code = {});
    QCoro::Task<> signOut();
    // Asks the service for the profile when it has not given it in this run. Never throws: without
    // an answer things stay as they are.
    QCoro::Task<> confirmProfile();

    static inline const QString profileCopyName = QStringLiteral("till-profile.json");

    // Set when the service ended the session (its token rejected) rather than the user: the
    // e-mail of the user it was, empty when no profile was known. Cleared by the next sign-in
    // or sign-out.
    const std::optional<QString> &endedFor() const { return m_endedFor; }

    // Runs a service call; a 401 for the current token signs the user out and still reaches the
    // caller.
    template <typename Call> auto call(Call fn) -> std::invoke_result_t<Call &, ApiClient &>;

    static json::Json loginBody(
        const QString &email, const QString &password, const std::optional<QString> &code);
    static QString deviceLabel();

Q_SIGNALS:
    void changed();

private:
    void _set(SessionState state);
    QCoro::Task<> _forget(bool ended = false);
    QCoro::Task<Profile> fetchProfile();
    // The profile this computer last got for the current token; none for another token.
    std::optional<Profile> _profileCopy() const;

    ApiClient *m_api;
    std::unique_ptr<Journal> m_journal;
    SessionState m_state = SessionState::starting;
    std::optional<Profile> m_profile;
    bool m_profileFromCopy = false;
    std::optional<QString> m_endedFor;
};

template <typename Call> auto Session::call(Call fn) -> std::invoke_result_t<Call &, ApiClient &>
{
    using Result = typename std::invoke_result_t<Call &, ApiClient &>::value_type;
    // A 401 for a token that is no longer ours (signed out and in again meanwhile) says
    // nothing about the present session.
    const std::optional<QString> sentWith = m_api->token();
    std::exception_ptr rejected;
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await fn(*m_api);
            co_return;
        } else {
            co_return co_await fn(*m_api);
        }
    } catch (const ApiException &error) {
        if (error.status != 401 || m_api->token() != sentWith)
            throw;
        rejected = std::current_exception();
    }
    // A coroutine cannot wait inside a handler, so the sign-out happens after it.
    co_await _forget(true);
    std::rethrow_exception(rejected);
}

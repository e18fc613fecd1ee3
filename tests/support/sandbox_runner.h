#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// Runs a zelvora-sandbox on a free loopback port for the length of a test: started by start(),
// stopped by the destructor. Everything here blocks; nothing spins an event loop.
class SandboxRunner
{
public:
    struct Options
    {
        QString seed = QStringLiteral("demo");
        QString db = QStringLiteral(":memory:");
        QStringList extraArgs;
        QString program; // empty: defaultProgram()
        QString logFile; // set: the request log goes to this file instead of being silenced
    };

    struct Reply
    {
        int status = 0; // 0 when the connection ended before a status line came
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };

    SandboxRunner();
    explicit SandboxRunner(Options options);
    ~SandboxRunner();
    SandboxRunner(const SandboxRunner &) = delete;
    SandboxRunner &operator=(const SandboxRunner &) = delete;

    bool start(int timeoutMs = 15000);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    QString rootUrl() const;
    QString baseUrl() const; // what the till takes as --base-url

    // One request on a fresh connection, path below /api/v1; non-ASCII characters in it are
    // percent-encoded. Status 0 when the connection ended without a whole reply.
    Reply send(const QByteArray &method, const QString &path, const QByteArray &body = {},
        const QByteArray &token = {}, const QList<QPair<QByteArray, QByteArray>> &headers = {},
        int timeoutMs = 30000) const;
    // A request to the control API, path below /__sandbox ("/faults", "/reset", ...).
    Reply control(const QByteArray &method, const QString &path, const QByteArray &body = {}) const;

    // Faults on a path below /api/v1 ("/pos/sales"; a trailing "*" matches a prefix). times -1
    // keeps the fault until clearFaults(); method empty matches any method.
    bool addFault(const QString &path, const QString &kind, const QVariantMap &extra = {},
        int times = 1, const QString &method = {}) const;
    bool delay(const QString &path, int ms, int times = -1, const QString &method = {}) const;
    bool failWith(const QString &path, int status, const QByteArray &body, int times = 1,
        const QString &method = {}) const;
    bool closeWithoutReply(const QString &path, int times = 1, const QString &method = {}) const;
    bool dropAfterCommit(const QString &path, int times = 1, const QString &method = {}) const;
    bool clearFaults() const;

    bool revokeToken(const QByteArray &token) const;
    bool setSwitch(const QString &name, bool on) const; // "catalogue", "shifts", "shift_required"
    bool reset() const; // database back to the seed; faults, switches and records cleared
    QByteArray requests() const; // {"data": [{"method", "path", "headers", "body"}, ...]}
    bool clearRequests() const;

    // Signs a demo account in with the default password; the token, or empty.
    QByteArray signIn(const QString &email, const QString &code = {}) const;

    static QString defaultPassword();
    static QString defaultTwoFactorCode();
    static QString defaultRecoveryCode();
    static QString defaultProgram();

private:
    Reply exchange(const QByteArray &method, const QByteArray &target, const QByteArray &body,
        const QByteArray &token, const QList<QPair<QByteArray, QByteArray>> &headers,
        int timeoutMs) const;

    Options m_options;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

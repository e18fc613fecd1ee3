/*
 * Starts the sandbox server as a child process and talks to it over plain HTTP for tests. start
 * launches the program on a system-chosen port and reads its output until the ready line gives the
 * port. stop ends the process, and the destructor calls stop. send and control both go through
 * exchange, which writes one request with Connection: close and reads until the server closes or
 * the deadline passes. send targets the API under /api/v1, while control targets /__sandbox to add
 * faults, flip switches, revoke tokens, reset, and read or clear the request log.
 */
#include "sandbox_runner.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

// The seed settings' documented defaults; the environment may override them, as it does for
// the sandbox itself.
QString fromEnv(const char *name, const char *fallback)
{
    // An unset variable and an empty one both fall back.
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString::fromLatin1(fallback) : QString::fromUtf8(value);
}

// Percent-encodes only spaces and non-ASCII bytes and leaves '/', '?' and '%' as given, so a path
// may carry its own query; e.g. "/items/a b" becomes "/items/a%20b".
QByteArray encodePath(const QString &path)
{
    QByteArray out;
    for (char c : path.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x7f || u == ' ')
            out += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

} // namespace

// Returns the first matching header, compared without case; empty when none matches.
QByteArray SandboxRunner::Reply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

SandboxRunner::SandboxRunner()
    : SandboxRunner(Options {})
{
}

SandboxRunner::SandboxRunner(Options options)
    : m_options(std::move(options))
{
}

SandboxRunner::~SandboxRunner()
{
    stop();
}

QString SandboxRunner::defaultPassword()
{
    return fromEnv("ZELVORA_SANDBOX_PASSWORD", "zelvora-demo");
}

QString SandboxRunner::defaultTwoFactorCode()
{
    return fromEnv("ZELVORA_SANDBOX_TWO_FACTOR_CODE", "424242");
}

QString SandboxRunner::defaultRecoveryCode()
{
    return fromEnv("ZELVORA_SANDBOX_RECOVERY_CODE", "RCVR-2468-1357");
}

QString SandboxRunner::defaultProgram()
{
    // The environment variable wins over the build-time macro, and the macro wins over the
    // build-folder path.
    const QByteArray fromEnvironment = qgetenv("ZELVORA_SANDBOX_BIN");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
#ifdef ZELVORA_SANDBOX_BIN
    return QStringLiteral(ZELVORA_SANDBOX_BIN);
#else
    return QString::fromLocal8Bit(qgetenv("ZELVORA_BUILD_DIR"))
        + QStringLiteral("/bin/zelvora-sandbox");
#endif
}

bool SandboxRunner::start(int timeoutMs)
{
    // Any earlier process is stopped first, so calling start again restarts the sandbox.
    stop();
    m_error.clear();
    m_process = std::make_unique<QProcess>();
    // The log goes to a file or straight to the test's own output: a pipe nobody drains would
    // stall the sandbox.
    if (m_options.logFile.isEmpty())
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A test that crashes must not leave its sandbox behind.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // Port 0 makes the sandbox choose a free port, which is known only from its ready line.
    QStringList args = {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
        m_options.db, QStringLiteral("--seed"), m_options.seed};
    if (!m_options.logFile.isEmpty())
        m_process->setStandardErrorFile(m_options.logFile);
    else if (qEnvironmentVariableIsEmpty("ZELVORA_SANDBOX_LOG"))
        args << QStringLiteral("--quiet");
    args << m_options.extraArgs;
    const QString program = m_options.program.isEmpty() ? defaultProgram() : m_options.program;
    m_process->start(program, args);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process->errorString());
        return false;
    }

    // Static so the pattern is compiled once; it must match a whole trimmed line, and its single
    // group is the port.
    static const QRegularExpression ready(
        QStringLiteral(R"(^zelvora-sandbox listening on http://127\.0\.0\.1:(\d+)/api/v1$)"));
    QDeadlineTimer deadline(timeoutMs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        // A wait can return with only part of a line, which loops back here; when nothing arrives
        // and the process is no longer running, further waiting is pointless.
        if (!m_process->canReadLine()
            && !m_process->waitForReadyRead(int(deadline.remainingTime()))) {
            if (m_process->state() != QProcess::Running)
                break;
            continue;
        }
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            // Every line read is kept so the failure message shows what the sandbox printed before
            // exiting or timing out.
            seen += line + '\n';
            const auto match = ready.match(QString::fromUtf8(line));
            if (match.hasMatch()) {
                m_port = static_cast<quint16>(match.captured(1).toUInt());
                return true;
            }
        }
    }
    m_error = QStringLiteral("no ready line from %1 (exit %2): %3")
                  .arg(program)
                  .arg(m_process->exitCode())
                  .arg(QString::fromUtf8(seen));
    // A process still running but never announcing readiness is ended here, and m_error survives
    // because stop does not touch it.
    stop();
    return false;
}

void SandboxRunner::stop()
{
    if (!m_process)
        return;
    // terminate is tried first; if it takes more than five seconds, kill forces the exit, with a
    // shorter wait after it.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    // Clearing m_port makes rootUrl and baseUrl stop pointing at the old port.
    m_process.reset();
    m_port = 0;
}

bool SandboxRunner::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString SandboxRunner::rootUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString SandboxRunner::baseUrl() const
{
    return rootUrl() + QStringLiteral("/api/v1");
}

SandboxRunner::Reply SandboxRunner::send(const QByteArray &method, const QString &path,
    const QByteArray &body, const QByteArray &token,
    const QList<QPair<QByteArray, QByteArray>> &headers, int timeoutMs) const
{
    // Only the path is encoded; the "/api/v1" prefix is prepended as it is.
    return exchange(method, "/api/v1" + encodePath(path), body, token, headers, timeoutMs);
}

SandboxRunner::Reply SandboxRunner::exchange(const QByteArray &method, const QByteArray &target,
    const QByteArray &body, const QByteArray &token,
    const QList<QPair<QByteArray, QByteArray>> &headers, int timeoutMs) const
{
    Reply reply;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    // An unreachable server returns the Reply as default-constructed.
    if (!socket.waitForConnected(5000))
        return reply;

    QByteArray request = method + ' ' + target + " HTTP/1.1\r\n";
    request += "Host: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n";
    request += "Connection: close\r\n";
    request += "Accept: application/json\r\n";
    // A POST gets a JSON Content-Type even with an empty body.
    if (!body.isEmpty() || method == "POST")
        request += "Content-Type: application/json\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token + "\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    // Content-Length is always sent, as 0 when there is no body.
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    request += body;
    socket.write(request);
    socket.waitForBytesWritten(5000);

    QByteArray raw;
    QDeadlineTimer deadline(timeoutMs);
    // With Connection: close the server ends its reply by closing, so reading goes on until a wait
    // fails or the deadline passes.
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break; // closed by the server, or timed out
        raw += socket.readAll();
    }
    // Picks up bytes that arrived between the last wait and the close.
    raw += socket.readAll();

    const int headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return reply;
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    // The status is the second word of the status line; e.g. "HTTP/1.1 404 Not Found" gives 404,
    // and a malformed line gives 0.
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    reply.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    reply.body = raw.mid(headEnd + 4);
    const QByteArray length = reply.header("Content-Length");
    // E.g. a Content-Length of 500 with only 200 body bytes received sets the status to 0.
    if (!length.isEmpty() && reply.body.size() < length.toLongLong())
        reply.status = 0; // the connection broke inside the body
    return reply;
}

SandboxRunner::Reply SandboxRunner::control(
    const QByteArray &method, const QString &path, const QByteArray &body) const
{
    // Control calls carry no token or extra headers and wait up to thirty seconds.
    return exchange(method, "/__sandbox" + encodePath(path), body, {}, {}, 30000);
}

bool SandboxRunner::addFault(const QString &path, const QString &kind, const QVariantMap &extra,
    int times, const QString &method) const
{
    // path, kind and times overwrite keys of the same name in extra; method is added only when
    // non-empty.
    QVariantMap rule = extra;
    rule[QStringLiteral("path")] = path;
    rule[QStringLiteral("kind")] = kind;
    rule[QStringLiteral("times")] = times;
    if (!method.isEmpty())
        rule[QStringLiteral("method")] = method;
    const QByteArray body
        = QJsonDocument(QJsonObject::fromVariantMap(rule)).toJson(QJsonDocument::Compact);
    // Each fault helper reports success only when the control endpoint answers 200.
    return control("POST", QStringLiteral("/faults"), body).status == 200;
}

bool SandboxRunner::delay(const QString &path, int ms, int times, const QString &method) const
{
    return addFault(
        path, QStringLiteral("delay"), {{QStringLiteral("delay_ms"), ms}}, times, method);
}

bool SandboxRunner::failWith(
    const QString &path, int status, const QByteArray &body, int times, const QString &method) const
{
    QVariantMap extra {{QStringLiteral("status"), status}};
    // A body that parses as a JSON object is sent nested; anything else, arrays and invalid JSON
    // included, is sent as a string.
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (json.isObject()) {
        extra[QStringLiteral("body")] = json.object().toVariantMap();
    } else {
        extra[QStringLiteral("body")] = QString::fromUtf8(body);
    }
    return addFault(path, QStringLiteral("status"), extra, times, method);
}

bool SandboxRunner::closeWithoutReply(const QString &path, int times, const QString &method) const
{
    return addFault(path, QStringLiteral("close"), {}, times, method);
}

bool SandboxRunner::dropAfterCommit(const QString &path, int times, const QString &method) const
{
    return addFault(path, QStringLiteral("drop_after_commit"), {}, times, method);
}

bool SandboxRunner::clearFaults() const
{
    return control("DELETE", QStringLiteral("/faults")).status == 200;
}

bool SandboxRunner::revokeToken(const QByteArray &token) const
{
    const QByteArray body
        = QJsonDocument(QJsonObject {{QStringLiteral("token"), QString::fromUtf8(token)}})
              .toJson(QJsonDocument::Compact);
    return control("POST", QStringLiteral("/revoke"), body).status == 200;
}

bool SandboxRunner::setSwitch(const QString &name, bool on) const
{
    // The switch name itself becomes the JSON key, e.g. {"<name>":true}.
    const QByteArray body = QJsonDocument(QJsonObject {{name, on}}).toJson(QJsonDocument::Compact);
    return control("POST", QStringLiteral("/switches"), body).status == 200;
}

bool SandboxRunner::reset() const
{
    return control("POST", QStringLiteral("/reset")).status == 200;
}

QByteArray SandboxRunner::requests() const
{
    // The body is returned raw, without parsing or a status check.
    return control("GET", QStringLiteral("/requests")).body;
}

bool SandboxRunner::clearRequests() const
{
    return control("DELETE", QStringLiteral("/requests")).status == 200;
}

QByteArray SandboxRunner::signIn(const QString &email, const QString &code) const
{
    // Uses the default password; the code field is added only when the code is non-empty.
    QJsonObject body {
        {QStringLiteral("email"), email}, {QStringLiteral("password"), defaultPassword()}};
    if (!code.isEmpty())
        body[QStringLiteral("code")] = code;
    const Reply reply = send(
        "POST", QStringLiteral("/auth/login"), QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Any non-200 answer gives an empty token, as does a 200 whose body lacks a token string.
    if (reply.status != 200)
        return {};
    return QJsonDocument::fromJson(reply.body)
        .object()
        .value(QStringLiteral("token"))
        .toString()
        .toUtf8();
}

/*
 * Runs the session against a scripted loopback service, with the real keyring store registered as
 * the secure store. Each test scripts replies per method and path, builds a session, runs restore
 * before anything else, and waits on each coroutine task with waitTask. It then checks the
 * session's state, the token in the store and the requests the service recorded. initTestCase
 * registers the store once, and init gives each test a fresh service and an empty token slot.
 */
#include "api/session.h"
#include "platform/qt/keychain_store.h"
#include "platform/registry.h"
#include "support/fake_service.h"
#include "support/wait_task.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Lets QTest data columns and QFETCH carry std::optional<QString>, which readAhead_data needs for
// its expected reads.
Q_DECLARE_METATYPE(std::optional<QString>)

using json::Json;
using namespace std::chrono_literals;

namespace {

// Profile reply with the unit "rial" and two permissions; the tests check the shop name, the unit
// and "pos.create" against it.
const Json meReply = Json::parse(R"({"user":{"name":"مینا","email":"mina@shop.ir"},
    "shop":{"name":"فروشگاه نمونه","unit":"rial"},"permissions":["pos.view","pos.create"]})");

// A reply marked silent; the tests use it as the case where the service gives no answer.
CannedReply silent()
{
    CannedReply reply;
    reply.silent = true;
    return reply;
}

} // namespace

// The session against a recording loopback service and the real keyring of the test session bus.
class SessionTest : public QObject
{
    Q_OBJECT

private:
    // Shared because it is both registered with the platform registry, where the session finds it,
    // and read directly by the tests.
    std::shared_ptr<KeychainStore> m_store;
    // Rebuilt in init, so no scripted reply or recorded request carries over from one test to the
    // next.
    std::unique_ptr<FakeService> m_service;

    // Each session gets its own client aimed at the current test's service, so it sees only that
    // test's scripted replies.
    Session *newSession()
    {
        auto *api = new ApiClient(m_service->baseUrl(), nullptr, 500ms);
        return new Session(api, m_service.get());
    }
    // Reads the keyring directly rather than through the session, so the check shows what the
    // session left behind.
    std::optional<QString> storedToken() { return waitTask(m_store->read(Session::tokenKey)); }
    void storeToken(const QString &token) { waitTask(m_store->write(Session::tokenKey, token)); }

private Q_SLOTS:
    void initTestCase()
    {
        // Points QStandardPaths at its test locations, which are the folders
        // tokenNeverLandsInAFile scans.
        QStandardPaths::setTestModeEnabled(true);
        m_store = std::make_shared<KeychainStore>(QStringLiteral("zelvora-till-session-test"));
        platform::provide<SecureStore>(m_store);
    }

    void init()
    {
        m_service = std::make_unique<FakeService>();
        // Clears any token a previous test stored, so restore starts from an empty keyring unless
        // the test stores one.
        waitTask(m_store->remove(Session::tokenKey));
    }

    // A read started ahead answers the next read of its key, unless the key changed since.
    void readAhead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<std::optional<QString>>("read");
        // An empty change means nothing happens between the read ahead and the read, so the
        // earlier value comes back.
        QTest::newRow("unchanged") << "" << std::optional(QStringLiteral("tok-before"));
        QTest::newRow("written since") << "write" << std::optional(QStringLiteral("tok-after"));
        QTest::newRow("removed since") << "remove" << std::optional<QString>();
    }
    void readAhead()
    {
        QFETCH(QString, change);
        QFETCH(std::optional<QString>, read);
        storeToken(QStringLiteral("tok-before"));
        // Starts the read early; the branches below then write or remove the key before the answer
        // is taken.
        m_store->readAhead(Session::tokenKey);
        if (change == QLatin1String("write"))
            storeToken(QStringLiteral("tok-after"));
        else if (change == QLatin1String("remove"))
            waitTask(m_store->remove(Session::tokenKey));
        QCOMPARE(storedToken(), read);
        // Taken once: a later read asks the keyring again.
        storeToken(QStringLiteral("tok-later"));
        QCOMPARE(storedToken(), std::optional(QStringLiteral("tok-later")));
    }

    void restoreWithoutToken()
    {
        Session *session = newSession();
        // The state is starting until restore has run.
        QCOMPARE(session->state(), SessionState::starting);
        QSignalSpy changed(session, &Session::changed);
        waitTask(session->restore());
        QCOMPARE(session->state(), SessionState::signedOut);
        // Exactly one changed signal, and no request to the service, because there was no token to
        // check.
        QCOMPARE(changed.size(), 1);
        QVERIFY(m_service->requests().isEmpty());
    }

    void restoreWithValidToken()
    {
        storeToken(QStringLiteral("tok-ok"));
        m_service->on("GET", "/me", {CannedReply::of(200, meReply)});
        Session *session = newSession();
        waitTask(session->restore());
        QCOMPARE(session->state(), SessionState::signedIn);
        QVERIFY(session->profile());
        QCOMPARE(session->profile()->shopName, QStringLiteral("فروشگاه نمونه"));
        QCOMPARE(session->unit(), QStringLiteral("rial"));
        QVERIFY(session->can(QStringLiteral("pos.create")));
        // Restore sends the stored token as a Bearer header on the profile request.
        QCOMPARE(m_service->requests().at(0).header("Authorization"), QByteArray("Bearer tok-ok"));
    }

    void restoreRejected_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }

    void restoreRejected()
    {
        QFETCH(int, status);
        storeToken(QStringLiteral("tok-old"));
        // Both 401 and 403 on the profile request count as a rejected token: it is dropped from
        // the client and from the store.
        m_service->on("GET", "/me", {CannedReply::of(status, {{"message", "نامعتبر"}})});
        Session *session = newSession();
        waitTask(session->restore());
        QCOMPARE(session->state(), SessionState::signedOut);
        QVERIFY(!session->api().token());
        QVERIFY(!storedToken());
    }

    void restoreWithoutConnectionTrustsTheToken_data()
    {
        QTest::addColumn<bool>("malformed");
        QTest::newRow("no answer") << false;
        QTest::newRow("malformed profile") << true;
    }

    void restoreWithoutConnectionTrustsTheToken()
    {
        QFETCH(bool, malformed);
        storeToken(QStringLiteral("tok-kept"));
        // Both rows keep the token and sign in, but no profile is loaded, so the unit falls back
        // to "toman" and no permission is granted.
        m_service->on("GET", "/me",
            {malformed ? CannedReply::of(200, {{"user", "not an object"}}) : silent()});
        Session *session = newSession();
        waitTask(session->restore());
        QCOMPARE(session->state(), SessionState::signedIn);
        QVERIFY(!session->profile());
        QCOMPARE(session->unit(), QStringLiteral("toman"));
        QVERIFY(!session->can(QStringLiteral("pos.view")));
        QCOMPARE(storedToken(), QStringLiteral("tok-kept"));
    }

    void signInWithSecondFactor()
    {
        // Two replies for the same path, used in order: the first login gets the two-factor 401,
        // the second gets the token.
        m_service->on("POST", "/auth/login",
            {CannedReply::of(401,
                 {{"message", "کد ورود دومرحله‌ای لازم است"},
                     {"two_factor", true}}),
                CannedReply::of(200, {{"token", "tok-new"}})});
        m_service->on("GET", "/me", {CannedReply::of(200, meReply)});
        Session *session = newSession();
        waitTask(session->restore());

        try {
            // The email has spaces around it and the password a trailing space; the recorded body
            // shows the email trimmed and the password kept as typed.
            waitTask(session->signIn(QStringLiteral(" mina@shop.ir "), QStringLiteral("pass ")));
            QFAIL("the first sign-in must ask for a code");
        } catch (const ApiException &error) {
            QVERIFY(error.twoFactor);
            QCOMPARE(error.status, 401);
            QCOMPARE(error.message,
                QStringLiteral("کد ورود دومرحله‌ای لازم است"));
        }
        QCOMPARE(session->state(), SessionState::signedOut);

        waitTask(session->signIn(
            QStringLiteral(" mina@shop.ir "), QStringLiteral("pass "), QStringLiteral(" 123456 ")));
        QCOMPARE(session->state(), SessionState::signedIn);
        QCOMPARE(session->profile()->name, QStringLiteral("مینا"));
        QCOMPARE(storedToken(), QStringLiteral("tok-new"));

        const auto logins = m_service->requestsTo(QStringLiteral("/auth/login"));
        QCOMPARE(logins.size(), 2);
        // The first login body is compared byte for byte, so the key order and the device field
        // are fixed.
        QCOMPARE(logins[0].body,
            QByteArray(R"({"email":"mina@shop.ir","password":"pass ",)"
                       R"("device":"Windows · صندوق زلورا 1.0.6"})"));
        // The code typed as " 123456 " is sent trimmed.
        QCOMPARE(logins[1].json()["code"], "123456");
        QCOMPARE(m_service->requestsTo(QStringLiteral("/me")).at(0).header("Authorization"),
            QByteArray("Bearer tok-new"));
    }

    void malformedSignInIsAnError()
    {
        // A token that is a number rather than a string makes sign-in fail with the general
        // message, and nothing is stored.
        m_service->on("POST", "/auth/login", {CannedReply::of(200, {{"token", 42}})});
        Session *session = newSession();
        waitTask(session->restore());
        try {
            waitTask(session->signIn(QStringLiteral("a@b.ir"), QStringLiteral("p")));
            QFAIL("a reply without a token must fail");
        } catch (const ApiException &error) {
            QCOMPARE(error.message, ApiException::generalMessage());
        }
        QCOMPARE(session->state(), SessionState::signedOut);
        QVERIFY(!storedToken());
    }

    void signOutWithoutConnection()
    {
        storeToken(QStringLiteral("tok-1"));
        m_service->on("GET", "/me", {CannedReply::of(200, meReply)});
        Session *session = newSession();
        waitTask(session->restore());
        QCOMPARE(session->state(), SessionState::signedIn);

        // The logout gets no answer, yet sign-out still clears the profile, the client's token and
        // the stored token.
        m_service->on("POST", "/auth/logout", {silent()});
        waitTask(session->signOut());
        QCOMPARE(session->state(), SessionState::signedOut);
        QVERIFY(!session->profile());
        QVERIFY(!session->api().token());
        QVERIFY(!storedToken());
        const auto logouts = m_service->requestsTo(QStringLiteral("/auth/logout"));
        QCOMPARE(logouts.size(), 1);
        // The logout went out with the token the session held before it cleared it.
        QCOMPARE(logouts[0].header("Authorization"), QByteArray("Bearer tok-1"));
    }

    // A 403 from a call reaches the caller and leaves the session signed in; a 401 reaches the
    // caller and also signs the session out.
    void callSignsOutOnlyOn401()
    {
        storeToken(QStringLiteral("tok-1"));
        m_service->on("GET", "/me", {CannedReply::of(200, meReply)});
        m_service->on("GET", "/invoices", {CannedReply::of(403, {{"message", "اجازه ندارید"}})});
        m_service->on(
            "GET", "/pos/setup", {CannedReply::of(401, {{"message", "دوباره وارد شوید"}})});
        Session *session = newSession();
        waitTask(session->restore());

        // Each call goes through session->call, which hands the session's client to the lambda.
        const auto callTo = [session](const char *path) {
            return session->call([path](ApiClient &api) { return api.get(QLatin1String(path)); });
        };
        try {
            waitTask(callTo("/invoices"));
            QFAIL("403 must reach the caller");
        } catch (const ApiException &error) {
            QCOMPARE(error.status, 403);
        }
        QCOMPARE(session->state(), SessionState::signedIn);

        try {
            waitTask(callTo("/pos/setup"));
            QFAIL("401 must reach the caller");
        } catch (const ApiException &error) {
            QCOMPARE(error.status, 401);
            QCOMPARE(error.message, QStringLiteral("دوباره وارد شوید"));
        }
        QCOMPARE(session->state(), SessionState::signedOut);
        QVERIFY(!storedToken());
    }

    void late401ForAnEarlierTokenKeepsTheNewSession()
    {
        // Sent with token A, answered after a sign-out and a sign-in with token B.
        storeToken(QStringLiteral("tok-A"));
        m_service->on("GET", "/me", {CannedReply::of(200, meReply)});
        m_service->on("POST", "/auth/logout", {CannedReply::of(204, nullptr)});
        m_service->on("POST", "/auth/login", {CannedReply::of(200, {{"token", "tok-B"}})});
        // The last argument holds this 401 back, so it arrives after the sign-out and the new
        // sign-in below have finished.
        m_service->on(
            "GET", "/pos/setup", {CannedReply::of(401, {{"message", "دوباره وارد شوید"}}, 300)});
        Session *session = newSession();
        waitTask(session->restore());

        const auto get = [](ApiClient &api) { return api.get(QStringLiteral("/pos/setup")); };
        // Started but not awaited yet, so it is still in flight with token A while the session
        // changes hands.
        QCoro::Task<Json> late = session->call(get);
        waitTask(session->signOut());
        waitTask(session->signIn(QStringLiteral("mina@shop.ir"), QStringLiteral("pw")));
        try {
            // The late 401 still reaches its caller, but it does not sign out the newer session
            // holding token B.
            waitTask(std::move(late));
            QFAIL("the 401 still reaches its caller");
        } catch (const ApiException &error) {
            QCOMPARE(error.status, 401);
        }
        QCOMPARE(session->state(), SessionState::signedIn);
        QCOMPARE(storedToken(), std::optional<QString>(QStringLiteral("tok-B")));
        QCOMPARE(session->api().token(), std::optional<QString>(QStringLiteral("tok-B")));
    }

    void tokenNeverLandsInAFile()
    {
        // A distinctive token, so any copy of it in a file can be found by a plain byte search.
        const QString token = QStringLiteral("secret-token-5f2c9e7a");
        m_service->on(
            "POST", "/auth/login", {CannedReply::of(200, {{"token", json::toStd(token)}})});
        m_service->on("GET", "/me", {CannedReply::of(200, meReply)});
        Session *session = newSession();
        waitTask(session->restore());
        waitTask(session->signIn(QStringLiteral("a@b.ir"), QStringLiteral("p")));
        QCOMPARE(storedToken(), token);

        // The app data, config and cache folders (test locations under test mode) plus the system
        // temporary folder.
        const QStringList places
            = {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                QStandardPaths::writableLocation(QStandardPaths::CacheLocation), QDir::tempPath()};
        for (const QString &place : places) {
            QDirIterator files(place, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                // Files over 8 MiB, and files that cannot be opened, are skipped rather than
                // failing the test.
                if (file.size() > 8 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
                    continue;
                // On a match, the failure names the file that holds the token.
                QVERIFY2(!file.readAll().contains(token.toUtf8()), qPrintable(file.fileName()));
            }
        }
    }
};

// Runs the tests under a QCoreApplication, so the coroutine tasks have an event loop but no GUI is
// created.
QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"

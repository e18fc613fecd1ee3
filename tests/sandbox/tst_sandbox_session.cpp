// Sign-in, tokens, permissions and the shared conventions of the sandbox, over real HTTP.
#include "sandbox_client.h"

#include <QTemporaryDir>

// Each test starts from a reset sandbox. The release and logging tests start their own second
// sandboxes with their own options.
class SandboxSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { START_SANDBOX(m_sandbox); }
    void init() { QVERIFY(m_sandbox.reset()); }

    void secondFactorSignIn();
    void recoveryCodeWorksOnce();
    void wrongPasswordIsAValidationError();
    void accounts_data();
    void accounts();
    void tokenRules();
    void badBodiesAndUnknownPaths();
    void releaseManifest();
    void requestsAreRecordedButSecretsNeverLogged();

private:
    // Signs in with no token, as a till that has not logged in yet would.
    Answer login(const json &body) const
    {
        Caller anonymous {&m_sandbox, {}};
        return anonymous.post("/auth/login", body);
    }

    SandboxRunner m_sandbox;
};

void SandboxSession::secondFactorSignIn()
{
    const std::string email = "2fa@zelvora.test";
    const std::string password = SandboxRunner::defaultPassword().toStdString();

    // The right password on a two-factor account without a code gets 401 with two_factor set and
    // no token, unlike a wrong password, which gets 422.
    const Answer first = login({{"email", email}, {"password", password}, {"device", "test"}});
    QCOMPARE(first.status, 401);
    JCOMPARE(first.body["two_factor"], json(true));
    QVERIFY(hasPersian(first.body["message"].get<std::string>()));
    QVERIFY(!first.body.contains("token"));

    // A wrong code keeps the same two-factor answer.
    const Answer wrong = login({{"email", email}, {"password", password}, {"code", "000000"}});
    QCOMPARE(wrong.status, 401);
    JCOMPARE(wrong.body["two_factor"], json(true));

    const Answer right = login({{"email", email}, {"password", password},
        {"code", SandboxRunner::defaultTwoFactorCode().toStdString()}});
    QCOMPARE(right.status, 200);
    const std::string token = right.body["token"].get<std::string>();
    QVERIFY(token.size() >= 32);

    // The token from the reply is used directly, without going through signIn.
    const Answer me = Caller {&m_sandbox, QByteArray::fromStdString(token)}.get("/me");
    QCOMPARE(me.status, 200);
    JCOMPARE(me.body["user"]["email"], json(email));
    JCOMPARE(me.body["shop"]["unit"], json("toman"));
    QVERIFY(me.body["permissions"].is_array());
}

void SandboxSession::recoveryCodeWorksOnce()
{
    const json body = {{"email", "2fa@zelvora.test"},
        {"password", SandboxRunner::defaultPassword().toStdString()},
        {"code", SandboxRunner::defaultRecoveryCode().toStdString()}};
    // The recovery code works once. Sent a second time, it is answered as if no valid code had
    // been given.
    QCOMPARE(login(body).status, 200);
    const Answer again = login(body);
    QCOMPARE(again.status, 401);
    JCOMPARE(again.body["two_factor"], json(true));
}

void SandboxSession::wrongPasswordIsAValidationError()
{
    // A wrong password is reported as a field error on email and does not mention two-factor.
    const Answer answer = login({{"email", "owner@zelvora.test"}, {"password", "not-it"}});
    QCOMPARE(answer.status, 422);
    QVERIFY(hasPersian(firstError(answer.body, "email")));
    QVERIFY(!answer.body.contains("two_factor"));

    // The e-mail is matched without surrounding blanks; the password exactly as typed.
    const std::string password = SandboxRunner::defaultPassword().toStdString();
    QCOMPARE(login({{"email", "  owner@zelvora.test "}, {"password", password}}).status, 200);
    QCOMPARE(login({{"email", "owner@zelvora.test"}, {"password", " " + password}}).status, 422);
}

void SandboxSession::accounts_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("setupStatus");
    QTest::addColumn<bool>("canSell");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("saleStatus");

    QTest::newRow("every permission") << "owner@zelvora.test" << 200 << true << "toman" << 200;
    // This account can open the till setup but not sell: can_sell is false and a sale is refused
    // with 403.
    QTest::newRow("pos.view only") << "viewer@zelvora.test" << 200 << false << "toman" << 403;
    // This account is refused even at setup.
    QTest::newRow("no till permission") << "clerk@zelvora.test" << 403 << false << "toman" << 403;
    QTest::newRow("rial shop") << "rial@zelvora.test" << 200 << true << "rial" << 200;
}

void SandboxSession::accounts()
{
    QFETCH(QString, email);
    QFETCH(int, setupStatus);
    QFETCH(bool, canSell);
    QFETCH(QString, unit);
    QFETCH(int, saleStatus);

    const Caller caller {&m_sandbox, m_sandbox.signIn(email)};
    QVERIFY(!caller.token.isEmpty());
    QCOMPARE(qs(caller.get("/me").body["shop"]["unit"].get<std::string>()), unit);

    const Answer setup = caller.get("/pos/setup");
    QCOMPARE(setup.status, setupStatus);
    // A refusal carries a Persian message. An allowed setup must report can_sell and both
    // warehouses.
    if (setupStatus != 200) {
        QVERIFY(hasPersian(setup.body["message"].get<std::string>()));
    } else {
        JCOMPARE(setup.body["can_sell"], json(canSell));
        QCOMPARE(setup.body["warehouses"].size(), size_t(2));
    }

    // The key is derived from the e-mail so each account sends a distinct one.
    const Answer sale = caller.post("/pos/sales",
        {{"warehouse_id", 1}, {"lines", {{{"variant_id", 2}, {"qty", 1}}}},
            {"client_key", "acc-" + email.toStdString()}, {"method", "cash"}, {"account_id", 1}});
    QCOMPARE(sale.status, saleStatus);
}

void SandboxSession::tokenRules()
{
    Caller none {&m_sandbox, {}};
    const Answer missing = none.get("/me");
    QCOMPARE(missing.status, 401);
    QVERIFY(hasPersian(missing.body["message"].get<std::string>()));
    // A token the server never issued is refused on any protected path.
    QCOMPARE(Caller({&m_sandbox, "made-up"}).get("/pos/setup").status, 401);

    // Two tokens for the same user show that revoking one leaves the other working.
    const Caller revoked {&m_sandbox, m_sandbox.signIn("owner@zelvora.test")};
    const Caller other {&m_sandbox, m_sandbox.signIn("owner@zelvora.test")};
    QCOMPARE(revoked.get("/me").status, 200);
    QVERIFY(m_sandbox.revokeToken(revoked.token));
    QCOMPARE(revoked.get("/me").status, 401);
    QCOMPARE(other.get("/me").status, 200); // only that one token

    // Logging out ends the token it was sent with.
    QCOMPARE(other.post("/auth/logout").status, 200);
    QCOMPARE(other.get("/me").status, 401);
}

void SandboxSession::badBodiesAndUnknownPaths()
{
    const Caller owner {&m_sandbox, m_sandbox.signIn("owner@zelvora.test")};
    // A JSON array where an object is expected is a bad request (400), not a validation error.
    const auto list = m_sandbox.send("POST", "/pos/quote", "[1, 2]", owner.token);
    QCOMPARE(list.status, 400);
    QVERIFY(hasPersian(parseBody(list.body)["message"].get<std::string>()));
    QCOMPARE(owner.get("/no/such/thing").status, 404);
    // A known path with the wrong method gives 405, and an unknown path gives 404.
    QCOMPARE(m_sandbox.send("DELETE", "/pos/setup", {}, owner.token).status, 405);
    QCOMPARE(m_sandbox.send("GET", "/me", {}, owner.token).header("Content-Type"),
        QByteArray("application/json"));
}

void SandboxSession::releaseManifest()
{
    const Caller anonymous {&m_sandbox, {}};
    // Without a manifest the reply still has a data member, set to null.
    const Answer none = anonymous.get("/app/release?platform=windows-till");
    QCOMPARE(none.status, 200);
    QVERIFY(none.body.contains("data") && none.body["data"].is_null());

    QTemporaryDir dir;
    const QString path = dir.filePath("release.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The manifest is written to a temporary file and handed to a second sandbox with --release.
    // That sandbox serves it for windows-till and nothing for android.
    file.write(
        R"({"version": "1.0.7", "build": 8, "size": 10, "sha256": "ab", "url": "https://x/y.exe"})");
    file.close();
    SandboxRunner::Options options;
    options.seed = "empty";
    options.extraArgs = QStringList {"--release", path};
    SandboxRunner withRelease(options);
    START_SANDBOX(withRelease);
    const Caller caller {&withRelease, {}};
    const Answer served = caller.get("/app/release?platform=windows-till");
    QCOMPARE(served.status, 200);
    JCOMPARE(served.body["data"]["build"], json(8));
    JCOMPARE(served.body["data"]["version"], json("1.0.7"));
    QVERIFY(caller.get("/app/release?platform=android").body["data"].is_null());
}

void SandboxSession::requestsAreRecordedButSecretsNeverLogged()
{
    QTemporaryDir dir;
    SandboxRunner::Options options;
    options.seed = "empty";
    // The second sandbox writes its log to a temporary file so the test can read it after stopping
    // it.
    options.logFile = dir.filePath("sandbox.log");
    SandboxRunner logged(options);
    START_SANDBOX(logged);

    const QByteArray token = logged.signIn("owner@zelvora.test");
    QVERIFY(!token.isEmpty());
    QCOMPARE(
        logged.send("GET", "/me", {}, token, {{"X-App-Client", "windows-till/1.0.6+7"}}).status,
        200);

    // Tests may read what went over the wire, headers and body included.
    const json recorded = parseBody(logged.requests())["data"];
    // Exactly two requests are recorded, the login made by signIn and the /me call, and their
    // paths carry the /api/v1 prefix.
    QCOMPARE(recorded.size(), size_t(2));
    JCOMPARE(recorded[0]["method"], json("POST"));
    JCOMPARE(recorded[0]["path"], json("/api/v1/auth/login"));
    JCOMPARE(recorded[1]["path"], json("/api/v1/me"));
    JCOMPARE(recorded[1]["headers"]["X-App-Client"], json("windows-till/1.0.6+7"));
    JCOMPARE(recorded[1]["headers"]["Authorization"], json("Bearer " + token.toStdString()));

    logged.stop();
    QFile file(options.logFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // Log lines give method, path and status, while the token and the default password must appear
    // nowhere in the log.
    QVERIFY2(log.contains("POST /api/v1/auth/login 200"), log.constData());
    QVERIFY(log.contains("GET /api/v1/me 200"));
    QVERIFY(!log.contains(token));
    QVERIFY(!log.contains(SandboxRunner::defaultPassword().toUtf8()));
}

QTEST_GUILESS_MAIN(SandboxSession)
#include "tst_sandbox_session.moc"

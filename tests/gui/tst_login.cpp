/*
 * Drives the sign-in screen with simulated keys and clicks against a sandbox service that is
 * started once per run, then checks both what the widgets show and which requests reached the
 * sandbox. initTestCase starts the sandbox. Before each test, init clears the sandbox's recorded
 * requests and faults, installs a fresh in-memory secure store, and builds a new Session and a
 * right-to-left window holding the LoginScreen. cleanup tears the window and session down again.
 * Widgets are found by object name through the screen's key constants. loginRequests and
 * lastLoginBody read the sandbox's request log, so a test that calls serviceMessage must clear
 * that log before it counts anything.
 */
#include "gui_support.h"

#include "api/api_client.h"
#include "api/session.h"
#include "screens/login_screen.h"
#include "support/sandbox_runner.h"
#include "support/test_folders.h"
#include "ui/labeled_field.h"
#include "ui/main_button.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

// Sign-in against a real zelvora-sandbox, typed and clicked as a person would.
class LoginTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SandboxRunner> m_sandbox;
    // Replaced in every init and handed to the platform as the SecureStore, so busyWhileSigningIn
    // can look in its values for the token the session kept.
    std::shared_ptr<MemoryStore> m_store;
    // The screen is built on a reference to this session, so cleanup must destroy the window
    // before resetting it.
    std::unique_ptr<Session> m_session;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through Qt parenting; it is deleted when cleanup resets the window and is
    // rebuilt by the next init.
    LoginScreen *m_screen = nullptr;

    QLineEdit *field(const QString &key) const { return named<QLineEdit>(m_screen, key); }
    // The per-field validation label lives under the field's own key with -check appended.
    QLabel *check(const QString &key) const
    {
        return named<QLabel>(m_screen, key + QStringLiteral("-check"));
    }
    QLabel *errorLine() const { return named<QLabel>(m_screen, LoginScreen::errorKey); }
    MainButton *submit() const { return named<MainButton>(m_screen, LoginScreen::submitKey); }

    // Each logged request whose path ends with /auth/login adds the bool from endsWith, which is 1
    // on a match and 0 otherwise. Three logged requests, one of them a sign-in, give a count of 1.
    int loginRequests() const
    {
        const json::Json all = *json::parse(m_sandbox->requests());
        int count = 0;
        for (const json::Json &request : all.at("data"))
            count += QString::fromStdString(request.value("path", ""))
                         .endsWith(QLatin1String("/auth/login"));
        return count;
    }

    json::Json lastLoginBody() const
    {
        // Every matching request overwrites body, so the last sign-in wins. With no sign-in
        // logged, the default Json is what gets returned.
        const json::Json all = *json::parse(m_sandbox->requests());
        json::Json body;
        for (const json::Json &request : all.at("data")) {
            if (QString::fromStdString(request.value("path", ""))
                    .endsWith(QLatin1String("/auth/login")))
                body = request.at("body");
        }
        // The log may hold the request body as a JSON-encoded string; it is parsed once more so
        // callers can always use at("email").
        return body.is_string() ? *json::parse(QByteArray::fromStdString(body.get<std::string>()))
                                : body;
    }

    // The message the service gives for this sign-in, as the client picks it.
    QString serviceMessage(const QString &email, const QString &password) const
    {
        // Sends the same credentials straight to the sandbox, bypassing the screen, so the
        // expected text comes from the service itself.
        const QByteArray body = json::dump(
            json::Json {{"email", json::toStd(email)}, {"password", json::toStd(password)}});
        // This request lands in the sandbox's log, which is why both callers clear the log right
        // after calling this.
        const SandboxRunner::Reply reply
            = m_sandbox->send("POST", QStringLiteral("/auth/login"), body);
        // A reply that is not JSON is passed on as an empty object, so _message still receives an
        // object to pick from.
        return ApiClient::_message(json::parse(reply.body).value_or(json::Json::object()));
    }

    void type(const QString &key, const QString &text)
    {
        // Clearing first makes a second call replace the field's text rather than append to it.
        field(key)->clear();
        QTest::keyClicks(field(key), text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at separate test locations, keeping anything written
        // there away from the user's real files.
        QStandardPaths::setTestModeEnabled(true);
        setUpApplication();
        m_sandbox = std::make_unique<SandboxRunner>();
        QVERIFY2(m_sandbox->start(), qPrintable(m_sandbox->errorString()));
    }

    void init()
    {
        // Clearing the log and the faults keeps counts and injected delays, such as the delay set
        // in busyWhileSigningIn, from leaking into the next test.
        QVERIFY(m_sandbox->clearRequests());
        QVERIFY(m_sandbox->clearFaults());
        m_store = std::make_shared<MemoryStore>();
        platform::provide<SecureStore>(m_store);
        m_session = std::make_unique<Session>(m_sandbox->baseUrl());
        m_window = std::make_unique<QWidget>();
        // Right-to-left on the host window lets looksAsItShould confirm that the e-mail and
        // password fields still lay out left to right.
        m_window->setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        m_screen = new LoginScreen(*m_session, m_window.get());
        column->addWidget(m_screen);
        // The 1100 width is the bound that looksAsItShould checks the screen's first child
        // against.
        m_window->resize(1100, 760);
        m_window->show();
        // Waiting for exposure and then activation is what lets the focus checks in the tests mean
        // anything.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        m_session.reset();
    }

    // The cashier types the e-mail address at once, without clicking into the field first.
    void emailTakesTheFirstKeys()
    {
        // Polled, because the screen may move focus into the field only after it is shown.
        QTRY_COMPARE(QApplication::focusWidget(), field(LoginScreen::emailKey));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("owner@zelvora.test"));
        QCOMPARE(field(LoginScreen::emailKey)->text(), QStringLiteral("owner@zelvora.test"));
    }

    void looksAsItShould()
    {
        QVERIFY(!field(LoginScreen::codeKey)->isVisible());
        QVERIFY(!errorLine()->isVisible());
        QVERIFY(!check(LoginScreen::emailKey)->isVisible());
        QCOMPARE(field(LoginScreen::emailKey)->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(field(LoginScreen::passwordKey)->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(field(LoginScreen::passwordKey)->echoMode(), QLineEdit::Password);
        QCOMPARE(submit()->text(), QStringLiteral("ورود"));
        QCOMPARE(submit()->height(), 52);
        // The screen's content must fit within the host window's width.
        QVERIFY(m_screen->findChild<QWidget *>()->width() <= 1100);
        QVERIFY(!named<QLabel>(m_screen, QStringLiteral("login-icon"))->pixmap().isNull());
        saveScreenshot(m_window.get(), QStringLiteral("sign-in"));

        // The reveal action toggles the echo mode; triggering it twice proves it also switches
        // back.
        auto *reveal = named<QAction>(m_screen, LoginScreen::revealKey);
        reveal->trigger();
        QCOMPARE(field(LoginScreen::passwordKey)->echoMode(), QLineEdit::Normal);
        reveal->trigger();
        QCOMPARE(field(LoginScreen::passwordKey)->echoMode(), QLineEdit::Password);
    }

    void checksRunOnlyOnSubmit_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailCheck");
        QTest::addColumn<QString>("passwordCheck");
        // An empty expected text means that field's check must stay hidden. The blank e-mail row
        // shows that spaces alone count as no e-mail.
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "ایمیل را وارد کنید."
                                    << "رمز عبور را وارد کنید.";
        QTest::newRow("blank e-mail") << "   "
                                      << "secret"
                                      << "ایمیل را وارد کنید."
                                      << "";
        QTest::newRow("password empty") << "owner@zelvora.test"
                                        << ""
                                        << ""
                                        << "رمز عبور را وارد کنید.";
    }
    void checksRunOnlyOnSubmit()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailCheck);
        QFETCH(QString, passwordCheck);
        type(LoginScreen::emailKey, email);
        type(LoginScreen::passwordKey, password);
        QVERIFY(!check(LoginScreen::emailKey)->isVisible());
        // Recorded before the click, so a layout shift caused by the checks appearing would show
        // up in the later comparisons.
        const QPoint submitAt = submit()->mapTo(m_window.get(), QPoint());
        QTest::mouseClick(submit(), Qt::LeftButton);
        QCOMPARE(check(LoginScreen::emailKey)->isVisible(), !emailCheck.isEmpty());
        QCOMPARE(check(LoginScreen::emailKey)->text(), emailCheck);
        QCOMPARE(check(LoginScreen::passwordKey)->isVisible(), !passwordCheck.isEmpty());
        QCOMPARE(check(LoginScreen::passwordKey)->text(), passwordCheck);
        QVERIFY(!submit()->isBusy());
        // The form stays where it was, and the first field to fill has the keys.
        QCOMPARE(submit()->mapTo(m_window.get(), QPoint()), submitAt);
        // The e-mail field when its check is expected, otherwise the password. In the both-empty
        // row that gives the e-mail, the first field on the form.
        const QString missing
            = emailCheck.isEmpty() ? LoginScreen::passwordKey : LoginScreen::emailKey;
        QTRY_VERIFY(field(missing)->hasFocus());
        // Typing into it takes its word away.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a"));
        QVERIFY(!check(missing)->isVisible());
        QCOMPARE(submit()->mapTo(m_window.get(), QPoint()), submitAt);
        // The wait gives any stray request time to reach the sandbox before the count is asserted
        // to be zero.
        QTest::qWait(100);
        QCOMPARE(loginRequests(), 0);
    }

    void wrongPasswordShowsTheServiceMessage()
    {
        const QString expected
            = serviceMessage(QStringLiteral("owner@zelvora.test"), QStringLiteral("wrong"));
        QVERIFY(!expected.isEmpty());
        // serviceMessage has just logged one sign-in of its own, and this keeps it out of the
        // count at the point that expects 1.
        QVERIFY(m_sandbox->clearRequests());
        type(LoginScreen::emailKey, QStringLiteral("owner@zelvora.test"));
        type(LoginScreen::passwordKey, QStringLiteral("wrong"));
        // Enter in the e-mail field moves on; Enter in the password field submits.
        field(LoginScreen::emailKey)->setFocus();
        QTest::keyClick(field(LoginScreen::emailKey), Qt::Key_Return);
        QVERIFY(field(LoginScreen::passwordKey)->hasFocus());
        QCOMPARE(loginRequests(), 0);
        const QPoint submitAt = submit()->mapTo(m_window.get(), QPoint());
        QTest::keyClick(field(LoginScreen::passwordKey), Qt::Key_Return);
        QTRY_VERIFY(errorLine()->isVisible());
        QCOMPARE(errorLine()->text(), expected);
        QCOMPARE(loginRequests(), 1);
        QVERIFY(!submit()->isBusy());
        QVERIFY(field(LoginScreen::passwordKey)->isEnabled());
        QCOMPARE(field(LoginScreen::passwordKey)->text(), QStringLiteral("wrong"));
        QVERIFY(!field(LoginScreen::codeKey)->isVisible());
        // A rejected sign-in leaves the session in the starting state, not signed in.
        QCOMPARE(m_session->state(), SessionState::starting);
        QCOMPARE(submit()->mapTo(m_window.get(), QPoint()), submitAt);
        saveScreenshot(m_window.get(), QStringLiteral("sign-in-error"));

        // The keys go straight back to the password, chosen whole, to be typed again.
        QTRY_VERIFY(field(LoginScreen::passwordKey)->hasFocus());
        // The whole old password is selected, so the next keystroke replaces it. Typing x leaves
        // exactly x.
        QCOMPARE(field(LoginScreen::passwordKey)->selectedText(), QStringLiteral("wrong"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        QCOMPARE(field(LoginScreen::passwordKey)->text(), QStringLiteral("x"));
        QVERIFY(!errorLine()->isVisible());
        QCOMPARE(submit()->mapTo(m_window.get(), QPoint()), submitAt);
    }

    void busyWhileSigningIn()
    {
        // The delayed reply holds the screen in its busy state long enough to check it and to try
        // a second submit.
        QVERIFY(m_sandbox->delay(QStringLiteral("/auth/login"), 600));
        // Surrounding spaces; the recorded body below shows they are trimmed before the request is
        // sent.
        type(LoginScreen::emailKey, QStringLiteral("  owner@zelvora.test "));
        type(LoginScreen::passwordKey, SandboxRunner::defaultPassword());
        QTest::mouseClick(submit(), Qt::LeftButton);
        QVERIFY(submit()->isBusy());
        QVERIFY(!submit()->isEnabled());
        for (const QString &key :
            {LoginScreen::emailKey, LoginScreen::passwordKey, LoginScreen::codeKey})
            QVERIFY(!field(key)->isEnabled());
        // A second submit while busy sends nothing more.
        QTest::keyClick(field(LoginScreen::passwordKey), Qt::Key_Return);
        QTRY_COMPARE(m_session->state(), SessionState::signedIn);
        QCOMPARE(loginRequests(), 1);
        QCOMPARE(lastLoginBody().at("email"), "owner@zelvora.test");
        QCOMPARE(m_session->profile()->email, QStringLiteral("owner@zelvora.test"));
        // A successful sign-in stores the session's token in the secure store installed by init.
        QVERIFY(m_store->values.contains(Session::tokenKey));
    }

    void secondFactor()
    {
        // The service's reply for this account, which asks for a second-factor code; the screen
        // must show the same text.
        const QString asked
            = serviceMessage(QStringLiteral("2fa@zelvora.test"), SandboxRunner::defaultPassword());
        QVERIFY(m_sandbox->clearRequests());
        type(LoginScreen::emailKey, QStringLiteral("2fa@zelvora.test"));
        type(LoginScreen::passwordKey, SandboxRunner::defaultPassword());
        QTest::mouseClick(submit(), Qt::LeftButton);
        QTRY_VERIFY(field(LoginScreen::codeKey)->isVisible());
        QTRY_VERIFY(field(LoginScreen::codeKey)->hasFocus());
        QCOMPARE(errorLine()->text(), asked);
        const QLabel *help
            = named<QLabel>(m_screen, LoginScreen::codeKey + QStringLiteral("-help"));
        QVERIFY(help->isVisible());
        QCOMPARE(help->text(),
            QStringLiteral("کد شش‌رقمی برنامهٔ احراز هویت، "
                           "یا یکی از کدهای بازیابی"));
        QCOMPARE(named<QLabel>(m_screen, LoginScreen::codeKey + QStringLiteral("-label"))->text(),
            QStringLiteral("کد ورود دومرحله‌ای"));
        saveScreenshot(m_window.get(), QStringLiteral("sign-in-code"));

        // Once the code is asked for, Enter in the password field only moves on.
        QTest::keyClick(field(LoginScreen::passwordKey), Qt::Key_Return);
        // Gives a wrongly sent request time to be logged before the count is checked.
        QTest::qWait(150);
        QCOMPARE(loginRequests(), 1);
        QVERIFY(field(LoginScreen::codeKey)->hasFocus());

        // A wrong code keeps the field shown.
        type(LoginScreen::codeKey, QStringLiteral("000000"));
        QTest::keyClick(field(LoginScreen::codeKey), Qt::Key_Return);
        QTRY_COMPARE(loginRequests(), 2);
        QTRY_VERIFY(!submit()->isBusy());
        QVERIFY(field(LoginScreen::codeKey)->isVisible());
        QTRY_VERIFY(field(LoginScreen::codeKey)->hasFocus());
        QCOMPARE(m_session->state(), SessionState::starting);

        // The code is padded with spaces, and the last body shows it sent bare along with the
        // e-mail.
        type(LoginScreen::codeKey,
            QStringLiteral(" ") + SandboxRunner::defaultTwoFactorCode() + QStringLiteral(" "));
        QTest::keyClick(field(LoginScreen::codeKey), Qt::Key_Return);
        QTRY_COMPARE(m_session->state(), SessionState::signedIn);
        const json::Json body = lastLoginBody();
        QCOMPARE(body.at("email"), "2fa@zelvora.test");
        QCOMPARE(body.at("code"), json::toStd(SandboxRunner::defaultTwoFactorCode()));
    }
};

// QTEST_MAIN supplies main and runs the slots. The moc include is needed because this Q_OBJECT
// class is declared inside the .cpp.
QTEST_MAIN(LoginTest)
#include "tst_login.moc"

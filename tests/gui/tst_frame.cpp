/*
 * Tests the application frame against a fake service and an in-memory keyring. The gate shows a
 * waiting page, the sign-in screen or the main shell depending on the stored token and the /me
 * reply, and the shell's page depends on the profile's permissions. Other tests check the update
 * banner's placement, the question asked when the window is closed while journal entries are out,
 * the placeWindow arithmetic, the window memory file, bringing a running window forward and Qt's
 * own translations. init gives each test a fresh service and keyring, and start() puts a token in
 * the keyring before the app is built on a shown, active window. cleanup destroys the app, then
 * the window, then the service.
 */
#include "gui_support.h"

#include "api/journal.h"
#include "api/session.h"
#include "async.h"
#include "desktop/update_banner.h"
#include "desktop/updater.h"
#include "frame/window_place.h"
#include "frame/zelvora_app.h"
#include "main.h"
#include "platform/folders.h"
#include "screens/login_screen.h"
#include "screens/main_shell.h"
#include "support/fake_service.h"
#include "support/https_service.h"
#include "support/test_folders.h"
#include "support/wait_task.h"
#include "ui/empty_state.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// The metatype declarations let WindowPlace and its optional be QTest data columns.
Q_DECLARE_METATYPE(WindowPlace)
Q_DECLARE_METATYPE(std::optional<WindowPlace>)

namespace {

using json::Json;

// Builds a /me body; callers pass the permissions as a Json list or array.
Json me(const Json &permissions)
{
    return Json {{"user", {{"name", "سارا نادری"}, {"email", "viewer@zelvora.test"}}},
        {"shop", {{"name", "سوپرمارکت زلورا"}, {"unit", "toman"}}}, {"permissions", permissions}};
}

// A keyring that answers only once the test lets it.
class HeldStore : public QObject, public MemoryStore
{
    Q_OBJECT
public:
    // A read made before release() suspends on the released signal; once the flag is set, later
    // reads go straight to MemoryStore.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!m_released)
            co_await qCoro(this, &HeldStore::released);
        co_return co_await MemoryStore::read(std::move(key));
    }
    // The flag is set before the signal, so a read started by a resumed coroutine does not wait
    // again.
    void release()
    {
        m_released = true;
        Q_EMIT released();
    }

Q_SIGNALS:
    void released();

private:
    bool m_released = false;
};

} // namespace

class FrameTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;
    // Shared with the platform provider; a test may replace it with a HeldStore and provide that
    // instead.
    std::shared_ptr<MemoryStore> m_store;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ZelvoraApp> m_app;

    // The token is written before the app is built so that the app finds it on start; nullopt
    // leaves the keyring empty.
    void start(std::optional<QString> token)
    {
        if (token)
            m_store->values.insert(Session::tokenKey, *token);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 700);
        m_app = std::make_unique<ZelvoraApp>(
            m_window.get(), ZelvoraApp::Options {m_service->baseUrl(), {}});
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Focus goes only to an active window, even offscreen.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // The cashier can type the e-mail address at once.
    bool emailHasFocus() const
    {
        const QWidget *email = named<QWidget>(m_window.get(), QStringLiteral("login-email"));
        return email && QApplication::focusWidget() == email;
    }

    // Object name of the gate's current page, or empty when it shows none.
    QString page() const
    {
        QWidget *shown = m_app->gate()->page();
        return shown ? shown->objectName() : QString();
    }

    // The shell's current page, by name.
    QString shellPage() const
    {
        auto *shell = named<MainShell>(m_window.get(), QStringLiteral("main-shell"));
        if (!shell)
            return {};
        // Returns the first visible one of the two named pages; empty when neither shows or there
        // is no shell.
        for (const char *name : {"sale-unavailable", "no-permission"}) {
            if (auto *found = named<QWidget>(shell, QLatin1String(name));
                found && found->isVisible())
                return found->objectName();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations instead of the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        setUpApplication();
        platform::provide<Folders>(std::make_shared<TestFolders>());
    }

    void init()
    {
        // A fresh service and keyring for each test keep canned replies and stored tokens from
        // carrying over.
        m_service = std::make_unique<FakeService>();
        m_store = std::make_shared<MemoryStore>();
        platform::provide<SecureStore>(m_store);
    }

    void cleanup()
    {
        // The app is given the window pointer, so it goes before the window, and both go before
        // the service they talk to.
        m_app.reset();
        m_window.reset();
        m_service.reset();
    }

    void rootImposesRightToLeft()
    {
        start(std::nullopt);
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(m_window->layoutDirection(), Qt::RightToLeft);
        // The locale stays en_US while the direction is right to left, so the direction does not
        // come from the locale.
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("زلورا"));
    }

    void waitsWhileRestoring()
    {
        m_service->on("GET", "/me", {CannedReply::of(200, me({"pos.view"}), 400)});
        start(QStringLiteral("stored-token"));
        QCOMPARE(page(), QStringLiteral("gate-waiting"));
        QTRY_COMPARE(page(), QStringLiteral("main-shell"));
        // The stored token is sent as a bearer header on the restoring /me request.
        QCOMPARE(m_service->requestsTo("/me").first().header("Authorization"),
            QByteArray("Bearer stored-token"));
    }

    // While the keyring has not answered, the sign-in screen is built out of sight; it is the
    // one shown when there is no stored session, and it goes when there is one or when the
    // session was just ended.
    void signInBuiltWhileTheKeyringAnswers_data()
    {
        QTest::addColumn<int>("meStatus");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("prepared");
        // A status of 0 means no token is stored and no /me reply is set; "prepared" means the
        // screen built early is the one finally shown.
        QTest::newRow("no stored session") << 0 << "login" << true;
        QTest::newRow("stored session") << 200 << "main-shell" << false;
        QTest::newRow("token rejected") << 401 << "login" << false;
    }
    void signInBuiltWhileTheKeyringAnswers()
    {
        QFETCH(int, meStatus);
        QFETCH(QString, shown);
        QFETCH(bool, prepared);
        // Reads from this keyring block until release(), keeping the gate on its waiting page.
        auto held = std::make_shared<HeldStore>();
        m_store = held;
        platform::provide<SecureStore>(m_store);
        if (meStatus != 0)
            m_service->on("GET", "/me",
                {CannedReply::of(meStatus,
                    meStatus == 200 ? me({"pos.view"}) : Json {{"message", "تمام شده"}})});
        start(meStatus != 0 ? std::optional(QStringLiteral("stored-token")) : std::nullopt);
        QTRY_VERIFY(m_app->gate()->findChild<LoginScreen *>());
        // QPointer because the gate may delete this screen when it moves on, leaving the pointer
        // null.
        QPointer<LoginScreen> early = m_app->gate()->findChild<LoginScreen *>();
        QVERIFY(!early->isVisible());
        QCOMPARE(page(), QStringLiteral("gate-waiting"));

        held->release();
        QTRY_COMPARE(page(), shown);
        QCOMPARE(m_app->gate()->page() == early.data(), prepared);
        const QList<LoginScreen *> screens = m_app->gate()->findChildren<LoginScreen *>();
        // With a stored session the early screen is gone; for a rejected token a single screen is
        // shown, but the previous check requires it to be another one.
        QCOMPARE(screens.size(), shown == QLatin1String("login") ? 1 : 0);
        if (prepared)
            QTRY_VERIFY(emailHasFocus());
        if (meStatus == 401)
            QVERIFY(named<QLabel>(m_window.get(), LoginScreen::errorKey)->isVisible());
    }

    void signInWithoutToken()
    {
        start(std::nullopt);
        QTRY_COMPARE(page(), QStringLiteral("login"));
        // With no token the app asks nothing of /me.
        QVERIFY(m_service->requestsTo("/me").isEmpty());
        QTRY_VERIFY(emailHasFocus());
    }

    void rejectedTokenShowsSignIn()
    {
        m_service->on(
            "GET", "/me", {CannedReply::of(401, Json {{"message", "نشست شما تمام شده است."}})});
        start(QStringLiteral("old-token"));
        QTRY_COMPARE(page(), QStringLiteral("login"));
        // A rejected token is also removed from the keyring.
        QVERIFY(!m_store->values.contains(Session::tokenKey));
    }

    void unreachableServiceOpensTheTill()
    {
        CannedReply dropped;
        // With /me dropped, the shell still opens but has no profile and shows the
        // sale-unavailable page.
        dropped.drop = true;
        m_service->on("GET", "/me", {dropped});
        start(QStringLiteral("stored-token"));
        QTRY_COMPARE(page(), QStringLiteral("main-shell"));
        QVERIFY(!m_app->session().profile());
        QCOMPARE(shellPage(), QStringLiteral("sale-unavailable"));
    }

    void permissions_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("shown");
        // Either pos.create or pos.view alone reaches the sale-unavailable page; without both the
        // shell shows no-permission.
        QTest::newRow("create alone") << QStringList {"pos.create"} << "sale-unavailable";
        QTest::newRow("view alone") << QStringList {"pos.view"} << "sale-unavailable";
        QTest::newRow("neither") << QStringList {"reports.view", "sales_invoices.view"}
                                 << "no-permission";
        QTest::newRow("none at all") << QStringList {} << "no-permission";
    }
    void permissions()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QString, shown);
        // The QStringList is turned into a Json array one element at a time through json::toStd.
        Json list = Json::array();
        for (const QString &permission : permissions)
            list.push_back(json::toStd(permission));
        m_service->on("GET", "/me", {CannedReply::of(200, me(list))});
        start(QStringLiteral("stored-token"));
        QTRY_COMPARE(page(), QStringLiteral("main-shell"));
        QCOMPARE(shellPage(), shown);
    }

    void noPermissionSignsOut()
    {
        m_service->on("GET", "/me", {CannedReply::of(200, me({"reports.view"}))});
        // The logout reply is set so that the sign-out from the refusal page gets an answer.
        m_service->on("POST", "/auth/logout", {CannedReply::of(200, Json::object())});
        start(QStringLiteral("stored-token"));
        QTRY_COMPARE(shellPage(), QStringLiteral("no-permission"));
        auto *refusal = named<EmptyState>(m_window.get(), QStringLiteral("no-permission"));
        QCOMPARE(refusal->messageLabel()->text(),
            QStringLiteral("این حساب اجازهٔ کار با صندوق فروش را ندارد. از مدیر فروشگاه بخواهید "
                           "دسترسی «فروش سریع» را بدهد."));
        // On this page the retry button serves as the sign-out button.
        QCOMPARE(refusal->retryButton()->text(), QStringLiteral("خروج از حساب"));
        saveScreenshot(m_window.get(), QStringLiteral("no-permission"));

        QTest::mouseClick(refusal->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(page(), QStringLiteral("login"));
        QTRY_VERIFY(emailHasFocus());
        // Exactly one logout request is made, and the token is gone from the keyring afterwards.
        QCOMPARE(m_service->requestsTo("/auth/logout").size(), 1);
        QVERIFY(!m_store->values.contains(Session::tokenKey));
    }

    void changedProfileTakesEffectAtOnce()
    {
        // The two /me replies are used in order: the first by the restore, the second after the
        // sign-in below.
        m_service->on("GET", "/me",
            {CannedReply::of(200, me({"reports.view"})), CannedReply::of(200, me({"pos.create"}))});
        m_service->on("POST", "/auth/login", {CannedReply::of(200, Json {{"token", "fresh"}})});
        start(QStringLiteral("stored-token"));
        QTRY_COMPARE(shellPage(), QStringLiteral("no-permission"));
        // The same session signs in again with a profile that may sell.
        waitTask(
            m_app->session().signIn(QStringLiteral("viewer@zelvora.test"), QStringLiteral("x")));
        QTRY_COMPARE(shellPage(), QStringLiteral("sale-unavailable"));
    }

    // An offered update shows above the gate's page whatever it is, and above dialogs opened
    // later.
    void bannerStaysAboveEveryPage()
    {
        HttpsService files;
        QVERIFY2(files.isReady(), qPrintable(files.error()));
        m_service->on("GET", "/me", {CannedReply::of(200, me({"pos.view"}), 300)});
        start(QStringLiteral("stored-token"));
        QCOMPARE(page(), QStringLiteral("gate-waiting"));

        // The release's size and SHA-256 hex are computed from these same 4096 bytes, so they
        // match the file the updater downloads.
        QByteArray installer(4096, 'z');
        files.serve(QStringLiteral("/setup.exe"), HttpsReply::of(installer));
        const Json release {{"version", "1.0.7"}, {"build", 8}, {"size", installer.size()},
            {"sha256",
                QCryptographicHash::hash(installer, QCryptographicHash::Sha256)
                    .toHex()
                    .toStdString()},
            {"url", json::toStd(files.url(QStringLiteral("/setup.exe")))}};
        m_service->on("GET", "/app/release", {CannedReply::of(200, Json {{"data", release}})});
        // The updater is given the HTTPS test server's client configuration so it will connect to
        // it.
        m_app->updater().setSslConfiguration(files.clientConfiguration());
        waitTask(m_app->updater().check());
        waitTask(m_app->updater().check());
        // After the two checks the update must be ready, before the gate has left its waiting
        // page.
        QCOMPARE(m_app->updater().stage(), UpdateStage::ready);

        auto *banner = named<UpdateBanner>(m_window.get(), QStringLiteral("update-banner"));
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(banner->geometry().top(), 0);
        QTRY_COMPARE(page(), QStringLiteral("main-shell"));
        QVERIFY(banner->isVisible());
        // QRect::bottom() is top + height − 1, so a banner 40 px high at 0 ends at 39 and the gate
        // must start at 40.
        QCOMPARE(m_app->gate()->geometry().top(), banner->geometry().bottom() + 1);

        QDialog dialog(m_window.get());
        auto *column = new QVBoxLayout(&dialog);
        auto *content = new QLabel(QStringLiteral("محتوای پنجره"));
        column->addWidget(content);
        dialog.resize(500, 300);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A dialog opened after the update is ready gets its own banner, placed above the dialog's
        // content.
        auto *dialogBanner = named<UpdateBanner>(&dialog, QStringLiteral("update-banner"));
        QVERIFY(dialogBanner);
        QTRY_VERIFY(dialogBanner->isVisible());
        QTRY_VERIFY(content->geometry().top() >= dialogBanner->geometry().bottom());
        dialog.close();
    }

    // Closing the window while money is out asks first, and says that it stays on this computer.
    void closingWhileMoneyIsOutAsksFirst()
    {
        m_service->on("GET", "/me", {CannedReply::of(200, me(Json::array({"pos.view"})))});
        // The payment request is never answered, so the journal entry stays out.
        CannedReply silent;
        silent.silent = true;
        m_service->on("POST", "/payments", {silent});
        start(QStringLiteral("stored-token"));
        QTRY_COMPARE(page(), QStringLiteral("main-shell"));
        Journal &journal = m_app->session().journal();
        JournalEntry entry;
        entry.key = QStringLiteral("k-1");
        entry.kind = Journal::payment;
        entry.path = QStringLiteral("/payments");
        entry.body = Json {{"client_key", "k-1"}};
        // The journal and entry are passed as parameters, not captured, so they live in the
        // coroutine frame after the lambda object is gone.
        spawn([](Journal &journal, JournalEntry entry) -> QCoro::Task<> {
            co_await journal.submit(std::move(entry));
        }(journal, entry));
        QTRY_VERIFY(journal.anyOut());

        // The first pass cancels and the window stays; the second answers close, after which the
        // window hides.
        for (const QString &answer : {QStringLiteral("انصراف"), QStringLiteral("بستن")}) {
            QVERIFY(!m_window->close()); // not yet: the question comes first
            QMessageBox *question = nullptr;
            // Finds the visible message box named close-dialog among the top-level widgets, or
            // null until it appears.
            QTRY_VERIFY((question = [] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *box = qobject_cast<QMessageBox *>(widget); box
                        && box->objectName() == QLatin1String("close-dialog") && box->isVisible())
                        return box;
                return static_cast<QMessageBox *>(nullptr);
            }()));
            QVERIFY(question->text().contains(
                QStringLiteral("روی همین کامپیوتر می‌ماند")));
            for (QAbstractButton *button : question->buttons())
                if (button->text() == answer)
                    QTest::mouseClick(button, Qt::LeftButton);
            QTRY_VERIFY(!question->isVisible());
        }
        QTRY_VERIFY(!m_window->isVisible());
        // The entry was still unanswered, and the journal keeps it after the window closes.
        QVERIFY(journal.holds(QStringLiteral("k-1"))); // nothing was lost by closing
    }

    // The window opens inside the available area: on a 1366 × 768 screen the default size
    // leaves no room for the title bar, so it opens as large as fits, maximised. A saved place
    // is kept while a screen still holds it.
    void windowPlace_data()
    {
        QTest::addColumn<std::optional<WindowPlace>>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<WindowPlace>("expected");
        using P = std::optional<WindowPlace>;
        // Each expected rectangle on the 1366 × 768 screen is 8 px narrower and 40 px lower than
        // the area: 1366 − 8 = 1358 and 768 − 40 = 728.
        const QRect laptop(0, 0, 1366, 768);
        const QRect panelled(0, 0, 1920, 1040); // a 1080-high screen less a 40 px panel
        const QRect second(1920, 0, 1280, 1024);
        QTest::newRow("1366 × 768, nothing saved")
            << P() << QList<QRect> {laptop}
            << WindowPlace {QRect(4, 32, 1358, 728), true, QSize(1000, 640)};
        // On the panelled screen the default 1366 × 768 fits and is placed at (14, 42) without
        // maximising.
        QTest::newRow("large screen, nothing saved")
            << P() << QList<QRect> {panelled}
            << WindowPlace {QRect(14, 42, 1366, 768), false, QSize(1000, 640)};
        // 1280 × 720 at a scale of 1.5: the window may go narrow enough for the compact layout.
        QTest::newRow("smaller than the minimum")
            << P() << QList<QRect> {QRect(0, 0, 853, 480)}
            << WindowPlace {QRect(4, 32, 845, 440), true, QSize(845, 440)};
        QTest::newRow("saved, still on the screen")
            << P(WindowPlace {QRect(100, 80, 1200, 800), false, {}}) << QList<QRect> {panelled}
            << WindowPlace {QRect(100, 80, 1200, 800), false, QSize(1000, 640)};
        QTest::newRow("saved maximised")
            << P(WindowPlace {QRect(100, 80, 1200, 800), true, {}}) << QList<QRect> {panelled}
            << WindowPlace {QRect(100, 80, 1200, 800), true, QSize(1000, 640)};
        QTest::newRow("saved on the second screen")
            << P(WindowPlace {QRect(2000, 50, 1100, 900), false, {}})
            << QList<QRect> {panelled, second}
            << WindowPlace {QRect(2000, 50, 1100, 900), false, QSize(1000, 640)};
        // A place on a screen that is no longer there is dropped for the default.
        QTest::newRow("second screen gone")
            << P(WindowPlace {QRect(2000, 50, 1100, 900), false, {}}) << QList<QRect> {panelled}
            << WindowPlace {QRect(14, 42, 1366, 768), false, QSize(1000, 640)};
        // A saved place larger than the current screen gives the same maximised default as having
        // nothing saved.
        QTest::newRow("saved on a larger screen than now")
            << P(WindowPlace {QRect(10, 10, 1800, 1000), false, {}}) << QList<QRect> {laptop}
            << WindowPlace {QRect(4, 32, 1358, 728), true, QSize(1000, 640)};
        // The whole screen (no room for the frame), or a corner: the frame is kept on it.
        QTest::newRow("saved filling the screen")
            << P(WindowPlace {QRect(0, 0, 1366, 768), false, {}}) << QList<QRect> {laptop}
            << WindowPlace {QRect(4, 32, 1358, 728), false, QSize(1000, 640)};
        QTest::newRow("saved maximised, filling the screen")
            << P(WindowPlace {QRect(0, 19, 1366, 749), true, {}}) << QList<QRect> {laptop}
            << WindowPlace {QRect(4, 32, 1358, 728), true, QSize(1000, 640)};
        QTest::newRow("saved in the bottom corner")
            << P(WindowPlace {QRect(366, 28, 1000, 740), false, {}}) << QList<QRect> {laptop}
            << WindowPlace {QRect(362, 32, 1000, 728), false, QSize(1000, 640)};
        QTest::newRow("saved below the minimum")
            << P(WindowPlace {QRect(10, 10, 400, 300), false, {}}) << QList<QRect> {panelled}
            << WindowPlace {QRect(14, 42, 1366, 768), false, QSize(1000, 640)};
    }
    void windowPlace()
    {
        QFETCH(std::optional<WindowPlace>, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(WindowPlace, expected);
        // The first screen in the list is passed as the primary one.
        const WindowPlace place = placeWindow(saved, screens, screens.front());
        QCOMPARE(place.geometry, expected.geometry);
        QCOMPARE(place.maximized, expected.maximized);
        QCOMPARE(place.minimum, expected.minimum);
    }

    // Where the window is left is where the next start opens it; a file of another shape or
    // of absurd numbers opens it at the default place instead.
    void windowMemory()
    {
        const QString path = QDir(Folders::current().appSupport()).filePath(WindowMemory::fileName);
        // Removing the file makes the first show use the default place.
        QFile::remove(path);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            QWidget window;
            window.setMinimumSize(400, 300);
            // Parented to the window; once the window is closed and out of scope, the file holds
            // its geometry.
            new WindowMemory(&window);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // On first show the window lies inside the available area or is maximised.
            QVERIFY(area.contains(window.geometry()) || window.isMaximized());
            // The state is set to normal first so that a maximised state does not override the
            // geometry set next.
            window.setWindowState(Qt::WindowNoState);
            window.setGeometry(
                area.x() + 20, area.y() + 40, area.width() - 100, area.height() - 90);
            // The window system may apply the geometry later, so the size is awaited.
            QTRY_COMPARE(window.geometry().size(), QSize(area.width() - 100, area.height() - 90));
            window.close();
        }
        const std::optional<WindowPlace> kept = WindowMemory::read(path);
        QVERIFY(kept);
        QCOMPARE(kept->geometry.size(), QSize(area.width() - 100, area.height() - 90));
        QVERIFY(!kept->maximized);

        // The bad files are a wrong type, huge numbers, a JSON array and a truncated object;
        // read() may reject them or return a place.
        for (const QByteArray &bad : {QByteArray(R"({"x":"left","y":0,"width":1,"height":1})"),
                 QByteArray(R"({"x":9e300,"y":-9e300,"width":9e300,"height":9e300})"),
                 QByteArray("[1,2]"), QByteArray("{")}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bad);
            file.close();
            const std::optional<WindowPlace> read = WindowMemory::read(path);
            // Only a place that read() returns is checked.
            if (read) // the absurd numbers read, clamped, and lie on no screen
                QVERIFY(!area.contains(read->geometry));
        }
    }

    // A second start brings the running window forward as it was left: maximised stays
    // maximised, and a window in the task bar comes back to the state it had.
    void bringForwardKeepsTheState_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("minimized");
        QTest::newRow("maximised") << true << false;
        QTest::newRow("maximised, then minimised") << true << true;
        QTest::newRow("normal, then minimised") << false << true;
    }
    void bringForwardKeepsTheState()
    {
        QFETCH(bool, maximized);
        QFETCH(bool, minimized);
        QWidget window;
        // The window is shown normal or maximised, then minimised when the row asks for it.
        window.setWindowState(maximized ? Qt::WindowMaximized : Qt::WindowNoState);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (minimized)
            window.setWindowState(window.windowState() | Qt::WindowMinimized);
        bringForward(&window);
        QTRY_VERIFY(!window.isMinimized());
        // Bringing the window forward restores it from the task bar and keeps its maximised state.
        QCOMPARE(window.isMaximized(), maximized);
        QVERIFY(window.isVisible());
    }

    // Qt's own dialogs (print, file) speak Persian: the system's translations are there and
    // found where Qt keeps them.
    void qtSpeaksPersian()
    {
        QVERIFY(installQtTranslations());
        // A second call still succeeds.
        QVERIFY(installQtTranslations()); // once is enough
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        // Qt's own Cancel must differ from the untranslated English text.
        QVERIFY2(cancel != QLatin1String("Cancel"), qPrintable(cancel));
        QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("چاپ"));
    }
};

// The moc include is needed because HeldStore and FrameTest are Q_OBJECT classes declared in this
// source file.
QTEST_MAIN(FrameTest)
#include "tst_frame.moc"

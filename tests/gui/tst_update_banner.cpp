/*
 * Drives the update banner over a real Updater that reads its release from a fake web service and
 * downloads the installer from a local HTTPS service, with a fake launcher that records what would
 * be started. ready() makes the updater fetch and verify a release, after which the banner offers
 * an install, asks for confirmation, and then either starts the installer and quits or reports a
 * failure and offers again. PoolHold blocks the global thread pool so the installer check can be
 * held while clicks are tried. Banner state follows the updater through events, which settle()
 * lets through.
 */
#include "gui_support.h"

#include "desktop/update_banner.h"
#include "desktop/updater.h"
#include "platform/folders.h"
#include "platform/launcher.h"
#include "support/fake_service.h"
#include "support/https_service.h"
#include "support/test_folders.h"
#include "support/wait_task.h"
#include "ui/tone.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

using json::Json;

// Records what would have been started, or refuses to start it.
class FakeLauncher : public Launcher
{
public:
    // Throws LaunchError when refuse is set, as a failed start would; otherwise records the
    // program, and the arguments are ignored.
    QCoro::Task<> start(QString program, QStringList arguments) override
    {
        if (refuse)
            throw LaunchError("refused");
        started << program;
        Q_UNUSED(arguments);
        co_return;
    }
    // Records the exit code instead of leaving, so the test process survives an install.
    void quit(int exitCode) override { quits << exitCode; }

    bool refuse = false;
    QStringList started;
    QList<int> quits;
};

// Keeps every worker of the global thread pool waiting, so that work sent there (the check of
// the installer) does not finish until released.
class PoolHold
{
public:
    // Starts one blocking task per pool thread, at least one, and waits until every task is
    // running, so no worker is left free for other work.
    PoolHold()
        : m_workers(std::max(1, QThreadPool::globalInstance()->maxThreadCount()))
    {
        auto started = std::make_shared<QSemaphore>();
        for (int i = 0; i < m_workers; ++i) {
            // The gate is captured by shared pointer, so the semaphore outlives this object even
            // if tasks are still waiting on it.
            QThreadPool::globalInstance()->start([started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        }
        started->acquire(m_workers);
    }
    ~PoolHold() { release(); }
    void release()
    {
        // Lets every waiting task through and sets the count to zero, so the destructor's later
        // release lets through nothing more.
        m_gate->release(m_workers);
        m_workers = 0;
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_workers;
};

} // namespace

class UpdateBannerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<HttpsService> m_files;
    std::shared_ptr<FakeLauncher> m_launcher;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<QWidget> m_window;
    UpdateBanner *m_banner = nullptr;
    // The installer body, 8192 bytes; the release's size and SHA-256 are computed from it, so the
    // download verifies.
    const QByteArray m_installer = QByteArray(8192, 'i');

    // An updater with version 1.0.7 (build 8) downloaded, the given build required.
    void ready(int requiredBuild)
    {
        m_files->serve(QStringLiteral("/setup.exe"), HttpsReply::of(m_installer));
        // The release announces build 8; with required_build 8 the install becomes required, while
        // 0 and 7 leave it a plain offer.
        const Json release {{"version", "1.0.7"}, {"build", 8}, {"size", m_installer.size()},
            {"sha256",
                QCryptographicHash::hash(m_installer, QCryptographicHash::Sha256)
                    .toHex()
                    .toStdString()},
            {"url", json::toStd(m_files->url(QStringLiteral("/setup.exe")))},
            {"required_build", requiredBuild}};
        m_service->on("GET", "/app/release", {CannedReply::of(200, Json {{"data", release}})});
        waitTask(m_updater->check());
        QCOMPARE(m_updater->stage(), UpdateStage::ready);
    }

    QString text() const { return named<QLabel>(m_banner, QStringLiteral("update-text"))->text(); }
    QPushButton *button(const QString &key) const { return named<QPushButton>(m_banner, key); }
    // The object names of the banner's visible buttons, in findChildren order, so the tests see
    // exactly which actions are offered.
    QStringList actions() const
    {
        QStringList keys;
        for (const QPushButton *b : m_banner->findChildren<QPushButton *>()) {
            if (b->isVisible())
                keys << b->objectName();
        }
        return keys;
    }
    // Lets the banner react to the updater's queued stage changes before the test reads it.
    void settle() { QApplication::processEvents(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        setUpApplication();
    }

    void init()
    {
        platform::provide<Folders>(std::make_shared<TestFolders>());
        m_launcher = std::make_shared<FakeLauncher>();
        platform::provide<Launcher>(m_launcher);
        m_service = std::make_unique<FakeService>();
        m_files = std::make_unique<HttpsService>();
        QVERIFY2(m_files->isReady(), qPrintable(m_files->error()));
        m_updater = std::make_unique<Updater>(m_service->baseUrl());
        // The updater is given the local HTTPS service's client configuration so it accepts that
        // service's certificate.
        m_updater->setSslConfiguration(m_files->clientConfiguration());
        m_window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The banner sits above a stretching label; when the banner is hidden the label's top must
        // be 0.
        m_banner = new UpdateBanner(m_updater.get(), m_window.get());
        column->addWidget(m_banner);
        column->addWidget(new QLabel(QStringLiteral("صفحه")), 1);
        m_window->resize(1100, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        // The updater goes after the window because the banner holds a plain pointer to it.
        m_updater.reset();
        m_files.reset();
        m_service.reset();
    }

    void takesNoRoomWithoutAnOffer()
    {
        QVERIFY(!m_banner->isVisible());
        QCOMPARE(m_window->layout()->itemAt(1)->geometry().top(), 0);
        // A banner built without an updater starts hidden.
        UpdateBanner orphan(nullptr);
        QVERIFY(orphan.isHidden());

        // A release whose download failed is not offered either.
        m_files->serve(QStringLiteral("/setup.exe"), HttpsReply::of("short"));
        const Json release {{"version", "1.0.7"}, {"build", 8}, {"size", 9999},
            {"sha256", std::string(64, 'a')},
            {"url", json::toStd(m_files->url(QStringLiteral("/setup.exe")))}};
        m_service->on("GET", "/app/release", {CannedReply::of(200, Json {{"data", release}})});
        waitTask(m_updater->check());
        QCOMPARE(m_updater->stage(), UpdateStage::failed);
        settle();
        QVERIFY(!m_banner->isVisible());
    }

    void offers_data()
    {
        QTest::addColumn<int>("requiredBuild");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        QTest::newRow("ready") << 0 << "نسخهٔ ۱.۰.۷ صندوق آماده است." << int(Tone::info);
        QTest::newRow("required") << 8 << "برای ادامهٔ کار باید نسخهٔ ۱.۰.۷ صندوق نصب شود."
                                  << int(Tone::warning);
        QTest::newRow("current build required")
            << 7 << "نسخهٔ ۱.۰.۷ صندوق آماده است." << int(Tone::info);
    }
    void offers()
    {
        QFETCH(int, requiredBuild);
        QFETCH(QString, text);
        QFETCH(int, tone);
        ready(requiredBuild);
        settle();
        QVERIFY(m_banner->isVisible());
        QCOMPARE(this->text(), text);
        QCOMPARE(actions(), QStringList {QStringLiteral("update-install")});
        QCOMPARE(button(QStringLiteral("update-install"))->text(), QStringLiteral("نصب نسخهٔ تازه"));
        const QLabel *message = named<QLabel>(m_banner, QStringLiteral("update-text"));
        QCOMPARE(message->palette().color(QPalette::WindowText), strongColor(Tone(tone)));
        // The pixel at (2, 2) lies in the banner's background, which must be the soft colour of
        // the same tone as the text.
        QCOMPARE(m_banner->grab().toImage().pixelColor(2, 2), softColor(Tone(tone)));
        saveScreenshot(m_window.get(),
            QStringLiteral("update-banner-%1")
                .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    }

    void asksBeforeInstalling()
    {
        ready(0);
        settle();
        QTest::mouseClick(button(QStringLiteral("update-install")), Qt::LeftButton);
        settle();
        QCOMPARE(text(),
            QStringLiteral(
                "برنامه چند لحظه بسته و دوباره باز می‌شود. "
                "فاکتور نیمه‌کاره و فاکتورهای منتظر پاک "
                "می‌شوند."));
        QCOMPARE(actions(),
            (QStringList {QStringLiteral("update-later"), QStringLiteral("update-yes")}));
        QCOMPARE(button(QStringLiteral("update-later"))->text(), QStringLiteral("بعداً"));
        QCOMPARE(button(QStringLiteral("update-yes"))->text(), QStringLiteral("بله، نصب کن"));
        saveScreenshot(m_window.get(), QStringLiteral("update-banner-confirming"));

        // Choosing later returns to the offer text, and nothing is launched.
        QTest::mouseClick(button(QStringLiteral("update-later")), Qt::LeftButton);
        settle();
        QCOMPARE(text(), QStringLiteral("نسخهٔ ۱.۰.۷ صندوق آماده است."));
        QVERIFY(m_launcher->started.isEmpty());
    }

    void installs()
    {
        ready(0);
        settle();
        QTest::mouseClick(button(QStringLiteral("update-install")), Qt::LeftButton);
        settle();
        QTest::mouseClick(button(QStringLiteral("update-yes")), Qt::LeftButton);
        QTRY_COMPARE(m_updater->stage(), UpdateStage::installing);
        settle();
        QCOMPARE(text(),
            QStringLiteral("در حال نصب نسخهٔ تازه؛ "
                           "برنامه الان بسته و دوباره باز می‌شود."));
        QVERIFY(actions().isEmpty());
        QCOMPARE(m_launcher->started.size(), 1);
        // Once the installer has started, the app quits with exit code 0.
        QCOMPARE(m_launcher->quits, QList<int> {0});
        saveScreenshot(m_window.get(), QStringLiteral("update-banner-installing"));
    }

    // The installer is checked off the user-interface thread; a press meanwhile must not
    // reach the busy updater, which would refuse it and have it read as a failure.
    void secondPressWhileInstallingIsIgnored()
    {
        ready(0);
        settle();
        QTest::mouseClick(button(QStringLiteral("update-install")), Qt::LeftButton);
        settle();
        const QString asking = text();
        // From here the pool is held, so the installer check cannot finish; both buttons must be
        // disabled, and further clicks must leave the text unchanged.
        PoolHold hold;
        QTest::mouseClick(button(QStringLiteral("update-yes")), Qt::LeftButton);
        QVERIFY(!button(QStringLiteral("update-yes"))->isEnabled());
        QVERIFY(!button(QStringLiteral("update-later"))->isEnabled());
        QTest::mouseClick(button(QStringLiteral("update-yes")), Qt::LeftButton);
        QCOMPARE(text(), asking);
        QTest::mouseClick(button(QStringLiteral("update-later")), Qt::LeftButton);
        QCOMPARE(text(), asking);
        // Releasing the pool lets the check finish, and the install goes ahead exactly once.
        hold.release();
        QTRY_COMPARE(m_updater->stage(), UpdateStage::installing);
        settle();
        QCOMPARE(text(),
            QStringLiteral("در حال نصب نسخهٔ تازه؛ "
                           "برنامه الان بسته و دوباره باز می‌شود."));
        QCOMPARE(m_launcher->started.size(), 1);
    }

    void failedStartOffersAgain()
    {
        // The launcher refuses: the updater falls back to ready and the banner offers the install
        // again.
        m_launcher->refuse = true;
        ready(0);
        settle();
        QTest::mouseClick(button(QStringLiteral("update-install")), Qt::LeftButton);
        settle();
        QTest::mouseClick(button(QStringLiteral("update-yes")), Qt::LeftButton);
        QTRY_COMPARE(text(), QStringLiteral("نصب شروع نشد. دوباره امتحان کنید."));
        QCOMPARE(m_updater->stage(), UpdateStage::ready);
        QTRY_COMPARE(actions(), QStringList {QStringLiteral("update-install")});
        saveScreenshot(m_window.get(), QStringLiteral("update-banner-failed"));

        QTest::mouseClick(button(QStringLiteral("update-install")), Qt::LeftButton);
        settle();
        QCOMPARE(actions(),
            (QStringList {QStringLiteral("update-later"), QStringLiteral("update-yes")}));
    }

    void vanishesWhenTheInstallerIsGone()
    {
        ready(0);
        settle();
        // With the downloaded installer deleted, confirming fails the update; the banner hides and
        // nothing is started.
        QVERIFY(QFile::remove(*m_updater->installer()));
        QTest::mouseClick(button(QStringLiteral("update-install")), Qt::LeftButton);
        settle();
        QTest::mouseClick(button(QStringLiteral("update-yes")), Qt::LeftButton);
        QTRY_COMPARE(m_updater->stage(), UpdateStage::failed);
        settle();
        QVERIFY(!m_banner->isVisible());
        QVERIFY(m_launcher->started.isEmpty());
    }
};

QTEST_MAIN(UpdateBannerTest)
#include "tst_update_banner.moc"

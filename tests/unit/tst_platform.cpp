#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/test_folders.h"

#include <QTest>

class PlatformTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedRegistrationIsLoggedAndStartUpGoesOn()
    {
        QStringList ran;
        QTest::ignoreMessage(QtDebugMsg, "Failed to register secure store - no keyring");
        platform::registerGuarded("secure store", [] { throw std::runtime_error("no keyring"); });
        platform::registerGuarded("folders", [&ran] {
            ran << QStringLiteral("folders");
            platform::provide<Folders>(std::make_shared<TestFolders>());
        });
        QCOMPARE(ran, QStringList {QStringLiteral("folders")});
        QVERIFY(Folders::current().appSupport().endsWith(QLatin1String("/support")));
        QVERIFY_THROWS_EXCEPTION(
            platform::PlatformUnavailable, platform::require<PlatformTest>("nothing"));
    }

    void clockCanBeReplaced()
    {
        auto clock = std::make_shared<TestClock>();
        platform::provide<Clock>(clock);
        const QDateTime start = Clock::current().now();
        clock->advance(30 * 60);
        QCOMPARE(start.secsTo(Clock::current().now()), 30 * 60);
        platform::provide<Clock>(nullptr);
        QVERIFY(qAbs(Clock::current().now().secsTo(QDateTime::currentDateTime())) < 5);
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/registry.h"
#include "support/test_folders.h"

#include <QFile>
#include <QTemporaryDir>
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

    // One till per folder: the first holds it, a second is sent away; a lock that cannot be
    // taken at all (the disk full, the file unwritable) lets neither start, and says why.
    void oneTillPerFolderAndNoneWithoutALock()
    {
        QTemporaryDir home;
        InstanceLock first(home.path());
        QCOMPARE(first.acquire(), InstanceLock::Outcome::held);
        InstanceLock second(home.path());
        QCOMPARE(second.acquire(), InstanceLock::Outcome::elsewhere);

        // A folder that cannot be made or written: beneath a file, or on a read-only system.
        QFile file(home.filePath(QStringLiteral("a-file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        for (const QString &folder :
            {home.filePath(QStringLiteral("a-file/till")), QStringLiteral("/proc/zelvora-till")}) {
            InstanceLock blocked(folder);
            QCOMPARE(blocked.acquire(), InstanceLock::Outcome::failed);
            QVERIFY2(blocked.why().contains(QStringLiteral("باز نشد")), qPrintable(blocked.why()));
            InstanceLock again(folder);
            QCOMPARE(again.acquire(), InstanceLock::Outcome::failed);
        }
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"

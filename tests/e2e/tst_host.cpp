#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The zelvora-till program as people start it: it finds the app library in data/ beside
// itself and hands the command line over in order.
class HostTest : public QObject
{
    Q_OBJECT

    QString m_program;

    struct Run
    {
        int exitCode = -1;
        QString errors;
        bool stillRunning = false;
    };

    // The program's environment, with its user folders in `dataHome`, apart from other tests.
    static QProcessEnvironment environmentIn(const QString &dataHome)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.remove(QStringLiteral("ZELVORA_BASE_URL"));
        return environment;
    }

    // Runs the program; one still running after `settleMs` is stopped and reported so.
    static Run run(const QString &program, const QStringList &arguments, int settleMs = 15000,
        const QString &dataHome = {})
    {
        QTemporaryDir own;
        QProcess process;
        process.setProcessEnvironment(environmentIn(dataHome.isEmpty() ? own.path() : dataHome));
        process.start(program, arguments);
        Run result;
        if (!process.waitForStarted())
            return result;
        if (!process.waitForFinished(settleMs)) {
            result.stillRunning = true;
            process.kill();
            process.waitForFinished();
        } else {
            result.exitCode = process.exitCode();
        }
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString build = qEnvironmentVariable("ZELVORA_BUILD_DIR");
        QVERIFY2(!build.isEmpty(), "ZELVORA_BUILD_DIR is set by ctest");
        m_program = QDir(build).filePath(QStringLiteral("bin/zelvora-till"));
        QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    }

    void missingLibraryFails()
    {
        // The program alone, without its data folder.
        QTemporaryDir alone;
        const QString copy = QDir(alone.path()).filePath(QStringLiteral("zelvora-till"));
        QVERIFY(QFile::copy(m_program, copy));
        const Run result = run(copy, {});
        QVERIFY(!result.stillRunning);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains(QLatin1String("Failed to create view controller.")),
            qPrintable(result.errors));
    }

    // The library reads the arguments it was given: the order decides which is the flag's value.
    void argumentsArriveInOrder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("flag then value") << QStringList {"--base-url", "ftp://till.example"}
                                         << "Refusing base URL ftp://till.example";
        QTest::newRow("value then flag")
            << QStringList {"ftp://till.example", "--base-url"} << "--base-url needs a URL";
        QTest::newRow("non-latin value") << QStringList {"--base-url", "ftp://زلورا.example"}
                                         << "Refusing base URL ftp://زلورا.example";
        // Options that Qt reads for itself still reach the library, where they are plain values.
        QTest::newRow("qt option")
            << QStringList {"--base-url", "-reverse"} << "Refusing base URL -reverse";
        QTest::newRow("qt option with value")
            << QStringList {"--base-url", "-style", "fusion"} << "Refusing base URL -style";
        QTest::newRow("qt option joined")
            << QStringList {"--base-url", "-style=fusion"} << "Refusing base URL -style=fusion";
    }
    void argumentsArriveInOrder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run result = run(m_program, arguments);
        QVERIFY(!result.stillRunning);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.errors.contains(message), qPrintable(result.errors));
    }

    void runsWithItsLibrary()
    {
        // Nothing listens on port 9: the till opens and waits for the service.
        const Run result = run(m_program, {"--base-url", "http://127.0.0.1:9/api/v1"}, 3000);
        QVERIFY2(result.stillRunning, qPrintable(result.errors));
        QVERIFY(!result.errors.contains(QLatin1String("Failed to create view controller.")));
    }

    // One till per user folder: a second start is refused (and hands over to the first one's
    // window), and the lock left by a killed till is taken over by the next start.
    void oneTillPerUserFolder()
    {
        QTemporaryDir home;
        const QStringList arguments {"--base-url", "http://127.0.0.1:9/api/v1"};
        QProcess first;
        first.setProcessEnvironment(environmentIn(home.path()));
        first.start(m_program, arguments);
        QVERIFY(first.waitForStarted());
        const auto locked = [&home] {
            QDirIterator files(home.path(), {QStringLiteral("till.lock")}, QDir::Files,
                QDirIterator::Subdirectories);
            return files.hasNext();
        };
        QTRY_VERIFY_WITH_TIMEOUT(locked(), 20000); // up, and holding the folder
        QCOMPARE(first.state(), QProcess::Running);

        const Run second = run(m_program, arguments, 10000, home.path());
        QCOMPARE(second.exitCode, 3);
        QVERIFY2(second.errors.contains(QLatin1String("already open")), qPrintable(second.errors));

        first.kill(); // SIGKILL: the lock file stays behind
        QVERIFY(first.waitForFinished());
        const Run third = run(m_program, arguments, 2500, home.path());
        QVERIFY2(third.stillRunning, qPrintable(third.errors));
    }

    // Folders and files an older version left open to every user are narrowed at start.
    void olderFilesAreNarrowedAtStart()
    {
        QTemporaryDir home;
        const QStringList arguments {"--base-url", "http://127.0.0.1:9/api/v1"};
        const auto lockIn = [&home] {
            QDirIterator files(home.path(), {QStringLiteral("till.lock")}, QDir::Files,
                QDirIterator::Subdirectories);
            return files.hasNext() ? files.next() : QString();
        };
        QVERIFY(run(m_program, arguments, 2500, home.path()).stillRunning);
        const QString lock = lockIn();
        QVERIFY(!lock.isEmpty());
        const QDir folder = QFileInfo(lock).dir();
        const auto modeOf = [&folder](const QString &name) {
            struct stat status = {};
            ::lstat(QFile::encodeName(folder.filePath(name)).constData(), &status);
            return int(status.st_mode & 0777);
        };
        QVERIFY(folder.mkpath(QStringLiteral("old")));
        for (const QString name : {"till-shift.json", "old/kept.json"}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setPermissions(
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(folder.path(), open));
        QVERIFY(QFile::setPermissions(folder.filePath(QStringLiteral("old")), open));

        QProcess till;
        till.setProcessEnvironment(environmentIn(home.path()));
        till.start(m_program, arguments);
        QVERIFY(till.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(modeOf(QStringLiteral(".")), 0700, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(modeOf(QStringLiteral("till.lock")), 0600, 20000);
        QCOMPARE(modeOf(QStringLiteral("till-shift.json")), 0600);
        QCOMPARE(modeOf(QStringLiteral("old")), 0700);
        QCOMPARE(modeOf(QStringLiteral("old/kept.json")), 0600);
        till.kill();
        QVERIFY(till.waitForFinished());
    }

    // A user folder the lock cannot be taken in (here: beneath a file, as a full disk or an
    // unwritable folder would do) starts no till: the window says why instead.
    void noTillWithoutItsLock()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath(QStringLiteral("data")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run refused = run(m_program, {"--base-url", "http://127.0.0.1:9/api/v1"}, 3000,
            blocker.fileName() + QStringLiteral("/home"));
        QVERIFY2(refused.stillRunning, qPrintable(refused.errors)); // showing the reason
        QVERIFY2(
            refused.errors.contains(QStringLiteral("صندوق باز نشد")), qPrintable(refused.errors));
    }
};

QTEST_GUILESS_MAIN(HostTest)
#include "tst_host.moc"

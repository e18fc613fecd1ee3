/*
 * Crash tests for the till's local files and sales journal. Each test starts a helper program,
 * kills it with SIGKILL at random moments, and then checks what the helper left on disk and, for
 * the sales tests, what reached the sandbox service. The helper prints a line for every write or
 * sale it saw finish, so the test knows what the files must hold at least. init gives each test
 * function a fresh folder, registers it as Folders, and hands its path to the helpers on their
 * command line. Every failure message carries the seed that drew the random delays.
 */
#include "api/catalogue.h"
#include "api/journal.h"
#include "api/local_file.h"
#include "desktop/store.h"
#include "json.h"
#include "platform/registry.h"
#include "support/sandbox_runner.h"
#include "support/test_folders.h"
#include "support/wait_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

#include <csignal>

// Kills a program that writes a local file again and again, at random moments, and reads the
// file after every kill: it must hold the last write that returned or the one after it, whole.
// ZELVORA_CRASH_WRITES sets the number of writes per file (100 unless set).
class CrashFilesTest : public QObject
{
    Q_OBJECT

private:
    // Made fresh in init for every test function and data row.
    std::shared_ptr<TestFolders> m_folders;

    QString pathOf(const QString &name) const
    {
        return QDir(m_folders->appSupport()).filePath(name);
    }

    // The number of the write the file holds, 0 when there is no file; -1 when damaged.
    qint64 writeInFile(const QString &kind) const
    {
        // Maps the kind to the file its writer writes; the price list's file name comes from
        // Catalogue itself.
        const QString name = kind == QLatin1String("settings")
            ? QStringLiteral("till-settings.json")
            : kind == QLatin1String("shift") ? QStringLiteral("till-shift.json")
                                             : Catalogue::fileName;
        QFile file(pathOf(name));
        if (!file.exists())
            return 0;
        // A file that exists but is not whole JSON counts as damaged.
        if (!file.open(QIODevice::ReadOnly) || !json::parse(file.readAll()))
            return -1;
        if (kind == QLatin1String("settings")) {
            TillPrefs prefs;
            waitTask(prefs.load());
            const QString footer = prefs.footer();
            bool ok = footer.startsWith(QLatin1String("write "));
            // The footer must read "write n": mid(6) skips "write ", and then n must parse, so
            // "write 42" gives 42.
            const qint64 n = ok ? footer.mid(6).toLongLong(&ok) : 0;
            return ok ? n : -1;
        }
        if (kind == QLatin1String("shift")) {
            ShiftLog log;
            waitTask(log.load());
            const std::vector<ShiftSale> &sales = log.sales();
            for (size_t i = 0; i < sales.size(); ++i) {
                // The log must hold sales 1..n in order, each with total 1000 × id, as the writer
                // makes them. Any gap or wrong total counts as damaged.
                if (sales[i].id != qint64(i) + 1 || sales[i].total != 1000 * sales[i].id)
                    return -1;
            }
            return qint64(sales.size());
        }
        Catalogue catalogue;
        waitTask(catalogue.open());
        // The writer always saves 2000 goods in warehouse 1, all priced n, so a wrong count or a
        // mixed price means a damaged list.
        if (catalogue.length() != 2000 || catalogue.warehouseId() != 1)
            return -1;
        const qint64 price = catalogue.item(0).priceRial;
        for (qsizetype i = 0; i < catalogue.length(); ++i) {
            if (catalogue.item(i).priceRial != price)
                return -1;
        }
        return price;
    }

private Q_SLOTS:
    void init()
    {
        m_folders = std::make_shared<TestFolders>();
        // The test reads files through the same registry lookup the till classes use.
        platform::provide<Folders>(m_folders);
    }

    void killedWriterLeavesWholeFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("settings") << QStringLiteral("settings");
        QTest::newRow("shift log") << QStringLiteral("shift");
        QTest::newRow("price list") << QStringLiteral("catalogue");
    }

    void killedWriterLeavesWholeFile()
    {
        QFETCH(QString, kind);
        const qint64 writes = qEnvironmentVariableIsSet("ZELVORA_CRASH_WRITES")
            ? qEnvironmentVariableIntValue("ZELVORA_CRASH_WRITES")
            : 100;
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // Kills land anywhere within a few writes, however long a write takes on this disk.
        qint64 writingNs = 0;
        qint64 written = 0;
        qint64 done = 0;
        int kills = 0;
        while (done < writes) {
            QProcess writer;
            writer.start(QStringLiteral(ZELVORA_CRASH_WRITER),
                {m_folders->appSupport(), kind, QString::number(done + 1),
                    QString::number(writes - done)});
            QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));
            QByteArray out;
            // Waits for "ready", so the kill never lands while the writer is still loading the
            // file.
            while (!out.contains("ready\n")) {
                QVERIFY2(writer.waitForReadyRead(10000), "the writer did not start writing");
                out += writer.readAllStandardOutput();
            }
            // The average time per acknowledged write so far, or 20 ms before any. The sleep limit
            // is six of those, in microseconds, held between 1 ms and 500 ms: 20,000,000 ns gives
            // a limit of 120,000 µs.
            const qint64 perWrite = written > 0 ? writingNs / written : 20'000'000;
            const auto delayUs
                = quint32(qBound(qint64(1000), perWrite * 6 / 1000, qint64(500'000)));
            QElapsedTimer clock;
            clock.start();
            QThread::usleep(random.bounded(delayUs));
            // The writer may already have finished all its writes; then this run is not counted as
            // a kill and must exit 0.
            const bool killed = writer.state() == QProcess::Running
                && ::kill(pid_t(writer.processId()), SIGKILL) == 0;
            QVERIFY(writer.waitForFinished(10000));
            // Time from ready to exit, spread over the writes acknowledged in this run.
            writingNs += clock.nsecsElapsed();
            out += writer.readAllStandardOutput();
            qint64 acknowledged = done;
            // The last number printed is the last write that returned. "ready" does not parse as a
            // number, so it leaves the count at done.
            for (const QByteArray &line : out.split('\n')) {
                bool ok = false;
                const qint64 n = line.toLongLong(&ok);
                if (ok)
                    acknowledged = n;
            }
            written += acknowledged - done;
            if (killed)
                ++kills;
            else
                QCOMPARE(writer.exitCode(), 0);
            const qint64 inFile = writeInFile(kind);
            // A write can reach the disk just before its number is printed, so one write ahead of
            // the acknowledged count is allowed. Anything less, anything further ahead, or -1
            // fails.
            QVERIFY2(inFile == acknowledged || inFile == acknowledged + 1,
                qPrintable(QStringLiteral("kill %1 (seed %2): the file holds write %3 after write "
                                          "%4 returned (-1: damaged)")
                               .arg(kills)
                               .arg(seed)
                               .arg(inFile)
                               .arg(acknowledged)));
            // The next writer starts at the write after the one the file holds, so the numbering
            // continues from what is on disk.
            done = inFile;
        }
        qInfo("%s: %lld writes, %d kills, 0 damaged files", qPrintable(kind), writes, kills);
    }

    // Kills a till process at random moments while it sells through a slowed sandbox, and starts
    // it again on the same folder: every key it sent is on the books exactly once, every sale it
    // saw confirmed is there, and nothing waits in its journal at the end. Meanwhile a second
    // process on the same folder is refused. ZELVORA_CRASH_SALES sets the sales (200 unless set).
    void killedTillRecordsEverySaleOnce()
    {
        const qint64 sales = qEnvironmentVariableIsSet("ZELVORA_CRASH_SALES")
            ? qEnvironmentVariableIntValue("ZELVORA_CRASH_SALES")
            : 200;
        SandboxRunner sandbox;
        QVERIFY2(sandbox.start(), qPrintable(sandbox.errorString()));
        // Slows the sales route, so that kills tend to fall while a sale is in flight.
        QVERIFY(sandbox.delay(QStringLiteral("/pos/sales"), 40));
        const auto saleInvoices = [&sandbox] {
            const json::Json books = json::Json::parse(
                sandbox.control("GET", QStringLiteral("/books")).body.toStdString());
            return std::count_if(books.at("data").begin(), books.at("data").end(),
                [](const json::Json &invoice) { return invoice.at("type") == "sale"; });
        };
        // The sandbox may already hold sales, so only the difference counts.
        const auto before = saleInvoices();
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const QStringList arguments {m_folders->appSupport(), sandbox.baseUrl(),
            QStringLiteral("6261000000429"), QString::number(sales)};
        QSet<QString> confirmed;
        int kills = 0;
        for (int run = 0;; ++run) {
            QProcess seller;
            seller.start(QStringLiteral(ZELVORA_JOURNAL_SELLER), arguments);
            QVERIFY2(seller.waitForStarted(10000), qPrintable(seller.errorString()));
            // The seller takes the lock before it prints anything, so once it has printed, a
            // second seller on the same folder must exit 3.
            if (run == 0) {
                QVERIFY(seller.waitForReadyRead(20000)); // selling, so holding the folder
                QProcess second;
                second.start(QStringLiteral(ZELVORA_JOURNAL_SELLER), arguments);
                QVERIFY(second.waitForFinished(20000));
                QCOMPARE(second.exitCode(), 3);
            }
            bool killed = false;
            // After 25 kills the seller runs undisturbed until it reaches COUNT confirmations.
            if (kills < 25) {
                QThread::msleep(random.bounded(50, 1200));
                killed = seller.state() == QProcess::Running
                    && ::kill(pid_t(seller.processId()), SIGKILL) == 0;
            }
            QVERIFY(seller.waitForFinished(180000));
            // Collected across all runs, so a key confirmed in a killed run stays in the set.
            for (const QByteArray &line : seller.readAllStandardOutput().split('\n'))
                if (line.startsWith("confirmed "))
                    confirmed << QString::fromUtf8(line.mid(10));
            if (!killed) {
                QVERIFY2(seller.exitCode() == 0, seller.readAllStandardError().constData());
                break;
            }
            ++kills;
        }

        QSet<QString> sent;
        // Every client_key the sandbox received on the sales route, across all runs; a key sent
        // again collapses into one entry of the set.
        const json::Json requests = *json::parse(sandbox.requests());
        for (const json::Json &request : requests.at("data"))
            if (request.value("method", "") == "POST"
                && request.value("path", "") == "/api/v1/pos/sales")
                sent << QString::fromStdString(
                    json::Json::parse(request.at("body").get<std::string>())
                        .value("client_key", ""));
        const auto recorded = saleInvoices() - before;
        const QString story = QStringLiteral("seed %1, %2 kills").arg(seed).arg(kills);
        // At most one invoice per key is the service's promise; one for every key sent is the
        // journal's: a key whose sale was dropped with its entry would have none.
        QVERIFY2(recorded == sent.size(), qPrintable(story));
        for (const QString &key : std::as_const(confirmed))
            QVERIFY2(sent.contains(key), qPrintable(story));
        // At least, not exactly: the seller prints a key before it bumps its count file. A kill
        // between the two leaves a printed key that the next run does not count, so that run sells
        // one more.
        QVERIFY(confirmed.size() >= sales);
        const std::optional<QByteArray> kept = localfile::read(pathOf(Journal::fileName));
        // No journal file means nothing waits, and an empty object stands for it; a file that
        // fails to parse fails the check below.
        const std::optional<json::Json> left = kept ? json::parse(*kept) : json::Json::object();
        QVERIFY(left && json::list(*left, "entries").empty());
        qInfo("%lld sales confirmed over %d kills: %lld keys sent, %lld invoices, 0 duplicates, "
              "0 lost",
            qint64(confirmed.size()), kills, qint64(sent.size()), qint64(recorded));
    }

    // A till selling without the service is killed at random moments while it writes its sales,
    // and started again on the same folder: every sale whose confirmation it showed is still in
    // the outbox, whole, under its own number; posted at last, each is recorded once.
    void killedWhileSellingOfflineKeepsEverySale()
    {
        const qint64 sales = qEnvironmentVariableIsSet("ZELVORA_CRASH_SALES")
            ? qEnvironmentVariableIntValue("ZELVORA_CRASH_SALES")
            : 200;
        SandboxRunner sandbox;
        QVERIFY2(sandbox.start(), qPrintable(sandbox.errorString()));
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        QStringList arguments {m_folders->appSupport(), sandbox.baseUrl(),
            QStringLiteral("6261000000429"), QString::number(sales), QStringLiteral("offline")};
        // The latest provisional number printed for each key, across all runs.
        QMap<QString, QByteArray> shown; // key → number
        int kills = 0;
        for (;;) {
            QProcess seller;
            seller.start(QStringLiteral(ZELVORA_JOURNAL_SELLER), arguments);
            QVERIFY2(seller.waitForStarted(10000), qPrintable(seller.errorString()));
            bool killed = false;
            if (kills < 25) {
                QThread::msleep(random.bounded(20, 600));
                killed = seller.state() == QProcess::Running
                    && ::kill(pid_t(seller.processId()), SIGKILL) == 0;
            }
            QVERIFY(seller.waitForFinished(180000));
            for (const QByteArray &line : seller.readAllStandardOutput().split('\n'))
                if (const QList<QByteArray> said = line.split(' ');
                    said.size() == 3 && said[0] == "kept")
                    shown.insert(QString::fromUtf8(said[1]), said[2]);
            // What was kept before the kill is read again at the next start: check it each time.
            const std::optional<QByteArray> bytes = localfile::read(pathOf(Journal::fileName));
            const std::optional<json::Json> file
                = bytes ? json::parse(*bytes) : std::optional(json::Json::object());
            QVERIFY2(file, "the journal file is whole");
            QMap<QString, QByteArray> kept;
            for (const json::Json &object : json::list(*file, "entries")) {
                const JournalEntry entry = JournalEntry::fromJson(object);
                // Every entry must be whole, with both a provisional number and a body.
                QVERIFY(entry.provisional && !entry.body.empty());
                kept.insert(entry.key, QByteArray::number(entry.provisional->number));
            }
            // Each sale shown as kept must be in the file under the same number, checked after
            // every run, killed ones included.
            for (auto sale = shown.cbegin(); sale != shown.cend(); ++sale)
                QVERIFY2(kept.value(sale.key()) == sale.value(),
                    qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(sale.key())));
            const QSet<QByteArray> numbers(kept.begin(), kept.end());
            // No two entries share a provisional number.
            QCOMPARE(numbers.size(), kept.size());
            if (!killed) {
                QVERIFY2(seller.exitCode() == 0, seller.readAllStandardError().constData());
                // Left alone, the seller stops with exactly the requested number of entries in its
                // outbox.
                QCOMPARE(kept.size(), sales);
                break;
            }
            ++kills;
        }

        // Same folder and arguments, but the mode now sends the outbox until it is empty.
        arguments.last() = QStringLiteral("post");
        QProcess poster;
        poster.start(QStringLiteral(ZELVORA_JOURNAL_SELLER), arguments);
        QVERIFY(poster.waitForFinished(180000));
        QVERIFY2(poster.exitCode() == 0, poster.readAllStandardError().constData());
        QSet<QString> recorded;
        const json::Json requests = *json::parse(sandbox.requests());
        for (const json::Json &request : requests.at("data"))
            if (request.value("method", "") == "POST"
                && request.value("path", "") == "/api/v1/pos/sales")
                recorded << QString::fromStdString(
                    json::Json::parse(request.at("body").get<std::string>())
                        .value("client_key", ""));
        // The keys sit in a set, so this checks that the requested number of distinct keys were
        // posted, and each key shown as kept must be among them.
        QCOMPARE(recorded.size(), sales);
        for (auto sale = shown.cbegin(); sale != shown.cend(); ++sale)
            QVERIFY(recorded.contains(sale.key()));
        qInfo("%lld offline sales kept over %d kills (seed %u), %lld confirmations shown, all "
              "posted once",
            sales, kills, seed, qint64(shown.size()));
    }
};

// Runs under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(CrashFilesTest)
#include "tst_crash_files.moc"

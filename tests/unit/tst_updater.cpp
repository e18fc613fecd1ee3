/*
 * Tests the Updater against a fake release service that answers the manifest at /app/release and a
 * local HTTPS server that serves the installer bytes. The test folders and a fake launcher are
 * handed to the updater through platform::provide, fresh in init and withdrawn in cleanup. A
 * typical test sets the manifest reply, serves or withholds the installer, builds an updater that
 * trusts the test server's certificate and waits on check(). It then inspects the stage, the
 * installer path, what is left in the temporary folder, request counts and what the launcher
 * recorded. The cases cover Release::parse, size and digest checks, planted links, stalled
 * transfers, overlapping checks, dispose and install.
 */
#include "desktop/updater.h"

#include "platform/launcher.h"
#include "platform/registry.h"
#include "support/fake_service.h"
#include "support/file_mode.h"
#include "support/https_service.h"
#include "support/test_folders.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

using json::Json;

// Records what would have been started; can be told to refuse.
class FakeLauncher : public Launcher
{
public:
    // Counts the call before looking at refuse, so a refused launch still counts as a start. The
    // bytes of the started program are read at launch time, so tests compare what was actually run
    // with the payload rather than trusting a path.
    QCoro::Task<> start(QString program, QStringList arguments) override
    {
        ++starts;
        if (refuse)
            throw LaunchError("refused");
        this->program = program;
        this->arguments = arguments;
        // When the program cannot be opened, startedBytes keeps its previous value, which is empty
        // in a fresh launcher.
        QFile file(program);
        if (file.open(QIODevice::ReadOnly))
            startedBytes = file.readAll();
        co_return;
    }
    // Records the exit code instead of ending the process; tests expect exactly one quit with 0
    // after a successful start and none otherwise.
    void quit(int exitCode) override { quitCodes.append(exitCode); }

    bool refuse = false;
    int starts = 0;
    QString program;
    QStringList arguments;
    QByteArray startedBytes;
    QList<int> quitCodes;
};

// Deterministic bytes: each is i*7 mod 251, so i=1 gives 7 and i=36 gives 1, and the pattern
// repeats every 251 bytes. badDownloads_data rebuilds the same bytes without needing a test
// object.
QByteArray payload()
{
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i * 7 % 251));
    return bytes;
}

// Lower-case hex, 64 characters, the form Release::parse accepts; an upper-case digest is one of
// the refused rows.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Path on the HTTPS test server; its last part is the same file name that target() uses.
const QString installerPath = QStringLiteral("/files/zelvora-till-setup-1.0.7.exe");

} // namespace

// Each test function gets new servers, folders and launcher from init, so request counts and hit
// counts start at zero per test.
class UpdaterTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<HttpsService> m_files;
    std::shared_ptr<TestFolders> m_folders;
    std::shared_ptr<FakeLauncher> m_launcher;
    QByteArray m_payload = payload();

    // A manifest that parses: the url points at the test server, required_build is 0, and the
    // default build 8 is above the 7 in the client header checked by manifestRequest.
    Json release(int build = 8) const
    {
        return Json {{"version", "1.0.7"}, {"build", build}, {"size", m_payload.size()},
            {"sha256", json::toStd(sha256(m_payload))},
            {"url", json::toStd(m_files->url(installerPath))}, {"notes", "x"},
            {"required_build", 0}};
    }

    // Replaces the reply for GET /app/release with the data wrapped under "data"; offer(nullptr)
    // sends a null data member.
    void offer(const Json &data) { m_service->on("GET", "/app/release", {manifest(data)}); }

    // delayMs holds the reply back, which lets a second check or a dispose arrive while the first
    // request is outstanding.
    static CannedReply manifest(const Json &data, int delayMs = 0)
    {
        return CannedReply::of(200, Json {{"data", data}}, delayMs);
    }

    // The updater is given the test server's client configuration; without it the download fails,
    // as untrustedCertificateFails shows.
    std::unique_ptr<Updater> updater()
    {
        auto made = std::make_unique<Updater>(m_service->baseUrl());
        made->setSslConfiguration(m_files->clientConfiguration());
        return made;
    }

    // The installer's name placed directly in the temporary folder, used for planted files and for
    // comparing file names.
    QString target() const
    {
        return QDir(m_folders->temporary())
            .filePath(QStringLiteral("zelvora-till-setup-1.0.7.exe"));
    }

    // The names in the temporary folder, with the names inside the folders among them.
    QStringList temporaryContents() const
    {
        QStringList names;
        // QDir::System also lists broken links and special files; names are made relative and
        // sorted so comparisons do not depend on walk order.
        QDirIterator walk(m_folders->temporary(),
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
        while (walk.hasNext())
            names << QDir(m_folders->temporary()).relativeFilePath(walk.next());
        names.sort();
        return names;
    }

    // Counts manifest requests recorded by the fake service, whatever their method or outcome.
    int manifestRequests() const { return int(m_service->requestsTo("/app/release").size()); }

    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A ready updater with the installer downloaded.
    std::unique_ptr<Updater> readyUpdater()
    {
        offer(release());
        m_files->serve(installerPath, HttpsReply::of(m_payload));
        auto made = updater();
        // Returns null instead of an updater in another stage, so callers can QVERIFY the result
        // first.
        QCoro::waitFor(made->check());
        if (made->stage() != UpdateStage::ready)
            return nullptr;
        return made;
    }

private Q_SLOTS:
    // QVERIFY2 ends the test with the server's own error when the HTTPS server could not start.
    void init()
    {
        m_service = std::make_unique<FakeService>();
        m_files = std::make_unique<HttpsService>();
        QVERIFY2(m_files->isReady(), qPrintable(m_files->error()));
        m_folders = std::make_shared<TestFolders>();
        platform::provide<Folders>(m_folders);
        m_launcher = std::make_shared<FakeLauncher>();
        platform::provide<Launcher>(m_launcher);
    }

    // Resets both providers to empty pointers so nothing provided for one test is seen by the
    // next.
    void cleanup()
    {
        platform::provide<Folders>(std::shared_ptr<Folders>());
        platform::provide<Launcher>(std::shared_ptr<Launcher>());
    }

    // Each row changes one member of an otherwise valid release; the value is JSON text parsed in
    // parseRefusals.
    void parseRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // JSON text; empty removes the member

        QTest::newRow("version of two groups") << "version" << QByteArray("\"1.0\"");
        QTest::newRow("version with a newline") << "version" << QByteArray("\"1.0.7\\n\"");
        QTest::newRow("version in Persian digits") << "version" << QByteArray("\"۱.۰.۷\"");
        QTest::newRow("version with a suffix") << "version" << QByteArray("\"1.0.7-beta\"");
        QTest::newRow("version a number") << "version" << QByteArray("107");
        QTest::newRow("build with a fraction") << "build" << QByteArray("8.0");
        QTest::newRow("build zero") << "build" << QByteArray("0");
        QTest::newRow("build a text") << "build" << QByteArray("\"8\"");
        QTest::newRow("build missing") << "build" << QByteArray();
        QTest::newRow("size zero") << "size" << QByteArray("0");
        QTest::newRow("size negative") << "size" << QByteArray("-5");
        // 2^64-1 fits no signed 64-bit size.
        QTest::newRow("size beyond 64 bits") << "size" << QByteArray("18446744073709551615");
        QTest::newRow("digest upper-case")
            << "sha256" << QByteArray('"' + QByteArray(64, 'A') + '"');
        QTest::newRow("digest too short")
            << "sha256" << QByteArray('"' + QByteArray(63, 'a') + '"');
        QTest::newRow("url on another host")
            << "url" << QByteArray("\"https://files.example.com/zelvora-till-setup-1.0.7.exe\"");
        QTest::newRow("url over http")
            << "url" << QByteArray("\"http://127.0.0.1/zelvora-till-setup-1.0.7.exe\"");
        QTest::newRow("url in capitals .EXE")
            << "url" << QByteArray("\"https://127.0.0.1/zelvora-till-setup-1.0.7.EXE\"");
        QTest::newRow("url with another ending")
            << "url" << QByteArray("\"https://127.0.0.1/zelvora-till-setup-1.0.7.exe.zip\"");
        QTest::newRow("url not a text") << "url" << QByteArray("12");
        QTest::newRow("url missing") << "url" << QByteArray();
    }

    void parseRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        Json data = release();
        data["url"] = "https://127.0.0.1/zelvora-till-setup-1.0.7.exe";
        QVERIFY(Release::parse(data, QStringLiteral("127.0.0.1")));
        if (value.isEmpty())
            data.erase(json::toStd(key));
        else
            data[json::toStd(key)] = Json::parse(value.toStdString());
        QVERIFY(!Release::parse(data, QStringLiteral("127.0.0.1")));
        QVERIFY(!Release::parse(Json::array({data}), QStringLiteral("127.0.0.1")));
    }

    // A port, a deeper path and a query are allowed; fileName comes from the path without the
    // query, and a textual required_build reads as 0 instead of refusing the release.
    void parseAccepts()
    {
        Json data = release();
        data["url"] = "https://127.0.0.1:8443/dl/zelvora-till-setup-1.0.7.exe?sig=abc";
        data["build"] = 12;
        data["required_build"] = "9"; // a text is no required build
        const auto parsed = Release::parse(data, QStringLiteral("127.0.0.1"));
        QVERIFY(parsed);
        QCOMPARE(parsed->version, QStringLiteral("1.0.7"));
        QCOMPARE(parsed->build, 12);
        QCOMPARE(parsed->size, m_payload.size());
        QCOMPARE(parsed->requiredBuild, 0);
        QCOMPARE(parsed->url.query(), QStringLiteral("sig=abc"));
        QCOMPARE(parsed->fileName(), QStringLiteral("zelvora-till-setup-1.0.7.exe"));

        data["required_build"] = 9;
        QCOMPARE(Release::parse(data, QStringLiteral("127.0.0.1"))->requiredBuild, 9);
    }

    // A null data member leaves the stage at none. The single request must carry the platform
    // query, the JSON Accept header, the client header and no Authorization.
    void manifestRequest()
    {
        offer(nullptr);
        auto u = updater();
        QCOMPARE(manifestRequests(), 0); // construction asks nothing
        QCoro::waitFor(u->check());
        const auto requests = m_service->requestsTo("/app/release");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QCOMPARE(requests[0].query(), QStringLiteral("platform=windows-till"));
        QCOMPARE(requests[0].header("Accept"), QByteArray("application/json"));
        QCOMPARE(requests[0].header("X-App-Client"), QByteArray("windows-till/1.0.6+7"));
        QVERIFY(requests[0].header("Authorization").isEmpty());
        QCOMPARE(u->stage(), UpdateStage::none);
    }

    // A failed download leaves a release held; a later offer at build 7, the build in the client
    // header, must clear it with one changed signal and no second fetch.
    void noOfferAtCurrentBuild()
    {
        // First a failed download, so that the later "no offer" has something to clear.
        offer(release());
        // The 404 makes the download fail while the manifest itself parsed.
        m_files->serve(installerPath, HttpsReply {404, "gone", -1});
        auto u = updater();
        QCoro::waitFor(u->check());
        QCOMPARE(u->stage(), UpdateStage::failed);
        QVERIFY(u->release());

        offer(release(7));
        QSignalSpy changed(u.get(), &Updater::changed);
        QCoro::waitFor(u->check());
        QCOMPARE(u->stage(), UpdateStage::none);
        QVERIFY(!u->release());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_files->hits(installerPath), 1);
    }

    // An error status, a non-JSON body and a dropped connection, each a failed manifest fetch.
    void manifestFailuresChangeNothing_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::newRow("status 500") << CannedReply::of(500, Json {{"data", nullptr}});
        QTest::newRow("not JSON") << CannedReply {200, "<html>", "text/html", 0, false, false, {}};
        QTest::newRow("dropped") << CannedReply {200, "", "", 0, false, true, {}};
    }

    // A failed manifest fetch keeps the earlier failed stage and release and emits no changed
    // signal.
    void manifestFailuresChangeNothing()
    {
        QFETCH(CannedReply, reply);
        offer(release());
        m_files->serve(installerPath, HttpsReply {404, "gone", -1});
        auto u = updater();
        QCoro::waitFor(u->check());
        QCOMPARE(u->stage(), UpdateStage::failed);

        m_service->on("GET", "/app/release", {reply});
        QSignalSpy changed(u.get(), &Updater::changed);
        QCoro::waitFor(u->check());
        QCOMPARE(u->stage(), UpdateStage::failed);
        QVERIFY(u->release());
        QCOMPARE(changed.size(), 0);
    }

    // A good download emits changed twice, downloading then ready. The installer sits in a
    // subfolder of the temporary folder with mode 0700, the file has 0600, and nothing else is
    // there. Destroying the updater removes the folder.
    void downloadsAndVerifies()
    {
        offer(release());
        m_files->serve(installerPath, HttpsReply::of(m_payload));
        auto u = updater();
        QList<UpdateStage> stages;
        // The lambda reads the stage at signal time, so the list shows every stage the updater
        // passed through.
        connect(u.get(), &Updater::changed, this, [&] { stages.append(u->stage()); });
        QCoro::waitFor(u->check());
        QCOMPARE(stages, (QList<UpdateStage> {UpdateStage::downloading, UpdateStage::ready}));
        // In a folder of its own that only this user may enter, inside the temporary folder.
        QVERIFY(u->installer());
        const QString installer = *u->installer();
        QCOMPARE(QFileInfo(installer).fileName(), QFileInfo(target()).fileName());
        const QString folder = QFileInfo(installer).absolutePath();
        QCOMPARE(
            QFileInfo(folder).absolutePath(), QFileInfo(m_folders->temporary()).absoluteFilePath());
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(installer), 0600);
        QFile file(installer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_payload);
        QCOMPARE(temporaryContents(),
            QStringList({QFileInfo(folder).fileName(),
                QFileInfo(folder).fileName() + QStringLiteral("/zelvora-till-setup-1.0.7.exe")}));

        // Gone with the updater.
        u.reset();
        QVERIFY(!QFileInfo::exists(folder));
    }

    void plantedLinkIsNotFollowed_data()
    {
        QTest::addColumn<QString>("planted"); // the name in the temporary folder
        QTest::newRow("the old download name")
            << QStringLiteral("zelvora-till-setup-1.0.7.exe.part");
        QTest::newRow("the installer's name") << QStringLiteral("zelvora-till-setup-1.0.7.exe");
    }

    // Links planted at both the partial and the final names point at an app file. The download
    // must write through neither: the app file keeps its bytes, the link stays a link and the
    // installer path differs. Install then starts the verified bytes.
    void plantedLinkIsNotFollowed()
    {
        QFETCH(QString, planted);
        // Another user's link, pointing at a file of ours.
        const QString victim
            = QDir(m_folders->appSupport()).filePath(QStringLiteral("till-journal.json"));
        writeFile(victim, "{\"entries\":[]}");
        const QString link = QDir(m_folders->temporary()).filePath(planted);
        QVERIFY(QFile::link(victim, link));

        offer(release());
        m_files->serve(installerPath, HttpsReply::of(m_payload));
        auto u = updater();
        QCoro::waitFor(u->check());
        QCOMPARE(u->stage(), UpdateStage::ready);
        QVERIFY(u->installer() && *u->installer() != link);
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{\"entries\":[]}"));
        QVERIFY(QFileInfo(link).isSymLink());

        // And it installs, from the verified bytes.
        QVERIFY(QCoro::waitFor(u->install()));
        QCOMPARE(m_launcher->startedBytes, m_payload);
    }

    // A file already at target with the right size and digest is taken as the installer without
    // any fetch from the server.
    void existingMatchingFileIsUsed()
    {
        writeFile(target(), m_payload);
        offer(release());
        auto u = updater();
        QCoro::waitFor(u->check());
        QCOMPARE(u->stage(), UpdateStage::ready);
        QCOMPARE(u->installer(), std::optional<QString>(target()));
        QCOMPARE(m_files->hits(installerPath), 0);
    }

    void badDownloads_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<bool>("existingWrongFile");
        const QByteArray bytes = payload();
        QByteArray flipped = bytes;
        // Flipping the low bit at index 1000 keeps the size at 300000, so only the digest can
        // catch it.
        flipped[1000] = char(flipped[1000] ^ 1);
        QTest::newRow("one byte short") << bytes.left(bytes.size() - 1) << false;
        QTest::newRow("one byte over") << bytes + "x" << false;
        QTest::newRow("right size, wrong digest") << flipped << false;
        QTest::newRow("a wrong file already there is not used") << flipped << true;
    }

    // Every row fetches once and ends failed with no installer. A planted wrong file at target is
    // neither used nor deleted, and nothing of the download remains.
    void badDownloads()
    {
        QFETCH(QByteArray, served);
        QFETCH(bool, existingWrongFile);
        if (existingWrongFile)
            writeFile(target(), "old");
        offer(release());
        m_files->serve(installerPath, HttpsReply::of(served));
        auto u = updater();
        QCoro::waitFor(u->check());
        QCOMPARE(u->stage(), UpdateStage::failed);
        QVERIFY(!u->installer());
        // Nothing of the download is left behind.
        QCOMPARE(temporaryContents(),
            existingWrongFile ? QStringList {QFileInfo(target()).fileName()} : QStringList());
        QCOMPARE(m_files->hits(installerPath), 1);
    }

    // With the silence limit lowered to 300 ms the check ends failed, and the transfer's folder is
    // removed.
    void silentDownloadFails()
    {
        offer(release());
        m_files->serve(installerPath, HttpsReply {200, m_payload, 1000});
        auto u = updater();
        u->setSilenceLimit(std::chrono::milliseconds(300));
        QCoro::waitFor(u->check());
        QCOMPARE(u->stage(), UpdateStage::failed);
        // A broken transfer takes its folder with it; the next attempt starts afresh.
        QCOMPARE(temporaryContents(), QStringList());
    }

    // Built without the test server's configuration, so only system trust applies; the check fails
    // and nothing appears at target.
    void untrustedCertificateFails()
    {
        offer(release());
        m_files->serve(installerPath, HttpsReply::of(m_payload));
        Updater u(m_service->baseUrl()); // the system's trust store only
        QCoro::waitFor(u.check());
        QCOMPARE(u.stage(), UpdateStage::failed);
        QVERIFY(!QFile::exists(target()));
    }

    // The 200 ms manifest delay keeps start()'s check outstanding when check() is called; the
    // second call joins it, giving one checkFinished and one request. Once it has finished, a new
    // check asks again.
    void twoChecksSendOneRequest()
    {
        m_service->on("GET", "/app/release", {manifest(nullptr, 200)});
        auto u = updater();
        QSignalSpy finished(u.get(), &Updater::checkFinished);
        u->start(); // the first check
        auto joined = u->check(); // as a timer tick would
        QCoro::waitFor(std::move(joined));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(manifestRequests(), 1);

        // A later check asks again.
        QCoro::waitFor(u->check());
        QCOMPARE(manifestRequests(), 2);
    }

    // An updater in the ready stage answers check() without asking the service and stays ready.
    void noRequestWhenReady()
    {
        auto u = readyUpdater();
        QVERIFY(u);
        const int before = manifestRequests();
        QCoro::waitFor(u->check());
        QCOMPARE(manifestRequests(), before);
        QCOMPARE(u->stage(), UpdateStage::ready);
    }

    // dispose arrives while the manifest reply is held back; the running task still completes, but
    // the stage stays none and changed is never emitted.
    void disposedCheckChangesNothing()
    {
        m_service->on("GET", "/app/release", {manifest(release(), 200)});
        m_files->serve(installerPath, HttpsReply::of(m_payload));
        auto u = updater();
        QSignalSpy changed(u.get(), &Updater::changed);
        auto running = u->check();
        u->dispose();
        QCoro::waitFor(std::move(running));
        QCOMPARE(u->stage(), UpdateStage::none);
        QCOMPARE(changed.size(), 0);
    }

    // Install moves to installing and starts the silent installer arguments once. The started file
    // has the installer's name and the verified bytes but its own path, separate from the
    // download; quit follows with 0.
    void installStartsTheVerifiedCopy()
    {
        auto u = readyUpdater();
        QVERIFY(u);
        QVERIFY(QCoro::waitFor(u->install()));
        QCOMPARE(u->stage(), UpdateStage::installing);
        QCOMPARE(m_launcher->starts, 1);
        QCOMPARE(m_launcher->arguments,
            (QStringList {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/RELAUNCH=1"}));
        QCOMPARE(m_launcher->startedBytes, m_payload);
        QCOMPARE(QFileInfo(m_launcher->program).fileName(), QFileInfo(target()).fileName());
        QVERIFY(m_launcher->program != *u->installer()); // a copy of its own, not the download
        QCOMPARE(m_launcher->quitCodes, QList<int> {0});
    }

    // Each row alters the verified file after the download: one byte changed at the same size, a
    // shorter file, or no file.
    void installRefusesAChangedFile_data()
    {
        QTest::addColumn<QByteArray>("replacement"); // empty: the file is removed
        QByteArray swapped = payload();
        swapped[0] = 'M';
        QTest::newRow("same size, other bytes") << swapped;
        QTest::newRow("shorter") << QByteArray("MZ");
        QTest::newRow("removed") << QByteArray();
    }

    // Install checks the file again before launching; any change gives false, no start, no quit,
    // the failed stage and no installer.
    void installRefusesAChangedFile()
    {
        QFETCH(QByteArray, replacement);
        auto u = readyUpdater();
        QVERIFY(u && u->installer());
        if (replacement.isEmpty())
            QVERIFY(QFile::remove(*u->installer()));
        else
            writeFile(*u->installer(), replacement);
        QVERIFY(!QCoro::waitFor(u->install()));
        QCOMPARE(m_launcher->starts, 0);
        QVERIFY(m_launcher->quitCodes.isEmpty());
        QCOMPARE(u->stage(), UpdateStage::failed);
        QVERIFY(!u->installer());
    }

    // When the launcher throws, the stage goes to installing and back to ready, no quit is asked
    // for and the installer is kept. An updater that never checked has nothing to install and
    // returns false.
    void installThatCannotStartStaysReady()
    {
        auto u = readyUpdater();
        QVERIFY(u);
        m_launcher->refuse = true;
        QList<UpdateStage> stages;
        connect(u.get(), &Updater::changed, this, [&] { stages.append(u->stage()); });
        QVERIFY(!QCoro::waitFor(u->install()));
        QCOMPARE(stages, (QList<UpdateStage> {UpdateStage::installing, UpdateStage::ready}));
        QVERIFY(m_launcher->quitCodes.isEmpty());
        QVERIFY(u->installer());

        // Not ready: nothing to install.
        Updater idle(m_service->baseUrl());
        QVERIFY(!QCoro::waitFor(idle.install()));
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(UpdaterTest)
#include "tst_updater.moc"

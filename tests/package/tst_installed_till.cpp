#include "support/sandbox_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

// The till as a shop gets it: the package unpacked into a scratch root (ZELVORA_INSTALLED_ROOT),
// started as its menu entry starts it, drawn on a real X display (DISPLAY), and signed in
// against the sandbox. Run by scripts/check-package, which makes the root and the display.
class InstalledTillTest : public QObject
{
    Q_OBJECT

    QString m_root;
    QTemporaryDir m_bin; // stands for /usr/bin: the package's own link points outside the root
    QTemporaryDir m_user; // the user's home and folders
    SandboxRunner m_sandbox;
    QProcess m_till;
    QStringList m_rootFiles; // the unpacked package before the till ran
    QImage m_signIn;

    QString installed(const QString &path) const { return m_root + path; }

    static QString xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        if (!process.waitForFinished(10000))
            process.kill();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The till's window on the display, or 0 while it has none.
    static WId tillWindow()
    {
        const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
            QStringLiteral("--name"), QStringLiteral("زلورا")});
        return found.isEmpty() ? 0 : found.split(QLatin1Char('\n')).first().toULongLong();
    }

    static QImage grab(WId window)
    {
        return QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    }

    // A drawn page has text and pictures: anti-aliasing gives it many colours. An unmapped or
    // not yet painted window has one or two.
    static bool drawn(const QImage &image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                colours.insert(line[x]);
        }
        return colours.size() > 32;
    }

    // Two pictures of a still page differ at most by the blinking text cursor; a spinning
    // progress indicator changes more.
    static bool still(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return false;
        int changed = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                changed += a.pixel(x, y) != b.pixel(x, y);
        return changed <= 64;
    }

    static void save(const QImage &image, const QString &name)
    {
        const QString build = qEnvironmentVariable("ZELVORA_BUILD_DIR");
        if (build.isEmpty())
            return;
        QDir(build).mkpath(QStringLiteral("screenshots"));
        image.save(QDir(build).filePath(QStringLiteral("screenshots/%1.png").arg(name)));
    }

    static QStringList filesUnder(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder,
            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }

    bool setupRequestedSignedIn() const
    {
        const auto log = nlohmann::json::parse(m_sandbox.requests().toStdString(), nullptr, false);
        if (!log.is_object() || !log.contains("data"))
            return false;
        for (const auto &request : log["data"]) {
            const std::string path = request.value("path", "");
            const std::string token
                = request.value("headers", nlohmann::json::object()).value("Authorization", "");
            if (path.ends_with("/pos/setup") && token.starts_with("Bearer "))
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_root = qEnvironmentVariable("ZELVORA_INSTALLED_ROOT");
        QVERIFY2(
            QFileInfo(installed(QStringLiteral("/opt/zelvora-till/zelvora-till"))).isExecutable(),
            "ZELVORA_INSTALLED_ROOT holds the unpacked package");
        QVERIFY2(!qEnvironmentVariable("DISPLAY").isEmpty(), "runs on an X display");
        QVERIFY(m_bin.isValid() && m_user.isValid());
        QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString()));
        m_rootFiles = filesUnder(m_root);

        // The package's link, made again inside the scratch root.
        const QFileInfo link(installed(QStringLiteral("/usr/bin/zelvora-till")));
        QVERIFY(link.isSymLink());
        QVERIFY(QFile::link(installed(link.symLinkTarget()),
            QDir(m_bin.path()).filePath(QStringLiteral("zelvora-till"))));
    }

    void startsFromItsMenuEntry()
    {
        QFile entry(installed(QStringLiteral("/usr/share/applications/ir.zelvora.till.desktop")));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList command;
        while (!entry.atEnd()) {
            const QString line = QString::fromUtf8(entry.readLine()).trimmed();
            if (line.startsWith(QLatin1String("Exec=")))
                command = QProcess::splitCommand(line.mid(5));
        }
        QVERIFY(!command.isEmpty());
        // Found on the path, as the desktop finds it.
        const QString program = QStandardPaths::findExecutable(command.takeFirst(), {m_bin.path()});
        QVERIFY2(!program.isEmpty(), "the entry names the program the package links into the path");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QDir user(m_user.path());
        for (const char *folder : {"home", "data", "config", "cache"})
            user.mkpath(QLatin1String(folder));
        environment.insert(QStringLiteral("HOME"), user.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), user.filePath(QStringLiteral("data")));
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), user.filePath(QStringLiteral("config")));
        environment.insert(
            QStringLiteral("XDG_CACHE_HOME"), user.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("ZELVORA_BASE_URL"));
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        m_till.setProcessEnvironment(environment);
        m_till.setProcessChannelMode(QProcess::ForwardedChannels);
        m_till.start(
            program, command + QStringList {QStringLiteral("--base-url"), m_sandbox.baseUrl()});
        QVERIFY(m_till.waitForStarted());

        WId window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = tillWindow()) != 0, 30000);
        // Reached through the link, the program takes its libraries from the installed data/.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_till.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY2(maps.readAll().contains(
                     installed(QStringLiteral("/opt/zelvora-till/data/libapp.so")).toUtf8()),
            "libapp.so is loaded from the installed data/ folder");

        QImage previous;
        const auto signInShown = [&] {
            const QImage now = grab(window);
            const bool shown = drawn(now) && still(previous, now);
            previous = now;
            return shown;
        };
        QTRY_VERIFY_WITH_TIMEOUT(signInShown(), 30000);
        m_signIn = previous;
        save(m_signIn, QStringLiteral("installed-sign-in"));
    }

    void signsInToTheSaleScreen()
    {
        QVERIFY(m_till.state() == QProcess::Running);
        const WId window = tillWindow();
        QVERIFY(window != 0);
        // The e-mail field has the focus; Enter moves to the password, Enter again signs in.
        const QString id = QString::number(window);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        const auto type = [](const QString &text) {
            xdotool(
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        };
        type(QStringLiteral("owner@zelvora.test"));
        type(SandboxRunner::defaultPassword());

        // The sale screen, and only it, asks for the till's setup once signed in.
        QTRY_VERIFY2_WITH_TIMEOUT(
            setupRequestedSignedIn(), "no signed-in /pos/setup reached the sandbox", 30000);
        QImage sale;
        QTRY_VERIFY_WITH_TIMEOUT(drawn(sale = grab(window)) && sale != m_signIn, 30000);
        save(sale, QStringLiteral("installed-sale"));
    }

    void keepsItsFilesInTheUsersFolders()
    {
        // The session's token went to the keyring; the till's own files to the user's folder.
        const QDir data(QDir(m_user.path()).filePath(QStringLiteral("data/zelvora-till")));
        QTRY_VERIFY_WITH_TIMEOUT(!data.entryList(QDir::Files).isEmpty(), 30000);
        QCOMPARE(filesUnder(m_root), m_rootFiles);
    }

    void cleanupTestCase()
    {
        if (m_till.state() != QProcess::NotRunning) {
            m_till.terminate();
            if (!m_till.waitForFinished(10000)) {
                m_till.kill();
                m_till.waitForFinished();
            }
        }
    }
};

QTEST_MAIN(InstalledTillTest)
#include "tst_installed_till.moc"

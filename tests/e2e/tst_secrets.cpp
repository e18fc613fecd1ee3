#include "gui/sale_fixture.h"

#include "platform/qt/keychain_store.h"
#include "screens/sale/dialogs/sale_done_dialog.h"
#include "screens/sale/receipt_pane.h"
#include "screens/sale/sale_screen.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// Everything the till under test prints.
QByteArray g_messages;
QtMessageHandler g_previous = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages += message.toUtf8() + '\n';
    if (g_previous)
        g_previous(type, context, message);
}

// The till's two folders inside the test's own.
class ScratchFolders : public Folders
{
public:
    explicit ScratchFolders(QString root)
        : m_root(std::move(root))
    {
        QDir(m_root).mkpath(QStringLiteral("support"));
        QDir(m_root).mkpath(QStringLiteral("tmp"));
    }
    QString appSupport() const override { return m_root + QStringLiteral("/support"); }
    QString temporary() const override { return m_root + QStringLiteral("/tmp"); }

private:
    QString m_root;
};

// The forms a secret may be stored in: UTF-8 and UTF-16.
QList<QByteArray> forms(const QString &secret)
{
    const QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()),
        secret.size() * qsizetype(sizeof(char16_t)));
    return {secret.toUtf8(), utf16};
}

bool holds(const QByteArray &bytes, const QString &secret)
{
    for (const QByteArray &form : forms(secret))
        if (bytes.contains(form))
            return true;
    return false;
}

} // namespace

// Signs in, sells and signs out against a sandbox with its own password, lets the real program
// restore the session and aborts it, then looks through every file the till, the program and
// the sandbox wrote, and everything they printed, for the token and the password.
class SecretsTest : public QObject
{
    Q_OBJECT

    static inline const QString password = QStringLiteral("Sh0p-Secret-7Qx!");

    QTemporaryDir m_scratch;
    std::unique_ptr<SandboxRunner> m_sandbox;

    QString scratch(const QString &name) const { return m_scratch.filePath(name); }

    // The program restores the stored session, and is aborted once it works with the token.
    QByteArray crashOutput()
    {
        const QString program = QDir(qEnvironmentVariable("ZELVORA_BUILD_DIR"))
                                    .filePath(QStringLiteral("bin/zelvora-till"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = scratch(QStringLiteral("program/") + QLatin1String(name));
            QDir().mkpath(folder);
            environment.insert(QLatin1String(name), folder);
        }
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess till;
        till.setProcessEnvironment(environment);
        till.setWorkingDirectory(scratch(QStringLiteral("program")));
        // A core file holds the whole memory, the token with it: what it may hold is the
        // machine's policy, not the program's output.
        till.setChildProcessModifier([] {
            const rlimit none {0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        m_sandbox->clearRequests();
        till.start(program, {QStringLiteral("--base-url"), m_sandbox->baseUrl()});
        if (!till.waitForStarted())
            return "not started";
        const bool working = QTest::qWaitFor(
            [&] { return m_sandbox->requests().contains("/api/v1/pos/setup"); }, 30000);
        ::kill(pid_t(till.processId()), SIGABRT);
        till.waitForFinished(10000);
        if (!working || till.exitStatus() != QProcess::CrashExit)
            return "not aborted while signed in";
        return till.readAllStandardOutput() + till.readAllStandardError();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        setUpApplication();
        SandboxRunner::Options options;
        options.db = scratch(QStringLiteral("sandbox.sqlite"));
        options.logFile = scratch(QStringLiteral("sandbox.log"));
        options.extraArgs = {QStringLiteral("--password"), password};
        m_sandbox = std::make_unique<SandboxRunner>(options);
        QVERIFY2(m_sandbox->start(), qPrintable(m_sandbox->errorString()));
        g_previous = qInstallMessageHandler(keepMessage);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void neitherTokenNorPasswordIsWritten()
    {
        // The program's own keyring entry, so that it restores this session.
        auto store = std::make_shared<KeychainStore>(QStringLiteral("zelvora-till"));
        platform::provide<SecureStore>(store);
        platform::provide<Folders>(
            std::make_shared<ScratchFolders>(scratch(QStringLiteral("till"))));

        Session session(m_sandbox->baseUrl());
        waitTask(session.signIn(SaleFixture::owner, password));
        QCOMPARE(session.state(), SessionState::signedIn);
        const std::optional<QString> token = waitTask(store->read(Session::tokenKey));
        QVERIFY(token && !token->isEmpty());
        // The search would find it: the sandbox's record of the requests holds it in memory.
        QVERIFY(holds(m_sandbox->requests(), *token));

        {
            SaleScreen screen(session);
            screen.resize(1366, 768);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            SaleScreenState &state = screen.state();
            QVERIFY(SaleFixture::ready(state));
            waitTask(state.prefs().change([](TillSettings &settings) { settings.copies = 2; }));
            const PosItem good = state.catalogue().find(42).value_or(PosItem());
            state.pick(good);
            QTRY_VERIFY(state.till().quote());
            QWidget *sell = nullptr;
            for (QWidget *widget : screen.findChildren<QWidget *>(ReceiptPane::sellKey))
                if (widget->isVisible())
                    sell = widget;
            QVERIFY(sell);
            QTest::mouseClick(sell, Qt::LeftButton);
            QTRY_COMPARE(state.shift().sales().size(), size_t(1));
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<SaleDoneDialog *>(widget))
                    dialog->reject();
        }

        const QByteArray crashed = crashOutput();
        QVERIFY2(!crashed.startsWith("not "), crashed.constData());
        QFile output(scratch(QStringLiteral("program/crash-output.txt")));
        QVERIFY(output.open(QIODevice::WriteOnly) && output.write(crashed) == crashed.size());
        output.close();

        waitTask(session.signOut());
        QCOMPARE(session.state(), SessionState::signedOut);
        m_sandbox->stop(); // its database and log complete on the disk

        QCOMPARE(QDir(scratch(QStringLiteral("till/support")))
                     .entryList({QStringLiteral("till-shift-*.json")})
                     .size(),
            1);
        QVERIFY(QFile::exists(scratch(QStringLiteral("till/support/till-settings.json"))));
        QStringList roots = {m_scratch.path()};
        // The keyring's own file, written for the till while it was signed in.
        const QString keyrings
            = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/keyrings");
        if (!qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && QDir(keyrings).exists())
            roots << keyrings;
        QStringList searched;
        QStringList leaks;
        for (const QString &root : roots) {
            QDirIterator found(
                root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (found.hasNext()) {
                QFile file(found.next());
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
                const QByteArray bytes = file.readAll();
                searched << QDir(root).relativeFilePath(file.fileName());
                for (const QString &secret : {*token, password})
                    if (holds(bytes, secret))
                        leaks << file.fileName();
            }
        }
        for (const QString &secret : {*token, password})
            if (holds(g_messages, secret))
                leaks << QStringLiteral("the till's messages");
        qInfo("searched %lld bytes of messages and %s", g_messages.size(),
            qPrintable(searched.join(QStringLiteral(", "))));
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(SecretsTest)
#include "tst_secrets.moc"

// Typing into the sale screen's search field with the sandbox's 100,000-good price list held on
// this computer. Prints how long the first whole download took (target 4 s), the longest piece of
// work on the user-interface thread meanwhile, the memory the downloaded list holds beside what
// the same list holds once opened from its file (in a second process), how long the thread was
// busy with each keystroke, and the longest single piece of work it did while the searches ran
// and the goods were drawn.

#include "api/catalogue.h"
#include "api/local_file.h"
#include "api/session.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "screens/sale/sale_screen.h"
#include "screens/sale/sale_state.h"
#include "screens/sale/search_bar.h"
#include "support/sandbox_runner.h"
#include "support/test_folders.h"
#include "support/wait_task.h"
#include "timed_application.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

class MemoryStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_return m_values.contains(key) ? std::optional(m_values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        m_values.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> m_values;
};

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return 0;
}

class FolderAt : public Folders
{
public:
    explicit FolderAt(QString path)
        : m_path(std::move(path))
    {
    }
    QString appSupport() const override { return m_path; }
    QString temporary() const override { return m_path; }

private:
    QString m_path;
};

// The second process: the memory that the list in `folder` holds once opened and indexed.
int heldAfterOpening(const QString &folder)
{
    platform::provide<Folders>(std::make_shared<FolderAt>(folder));
    const qint64 before = residentKb();
    Catalogue catalogue;
    waitTask(catalogue.open());
    QTest::qWait(3000); // as long as the first process waits
    std::printf("%.0f\n", double(residentKb() - before) / 1024);
    return catalogue.length() == 100000 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--open") == 0)
        return heldAfterOpening(QString::fromLocal8Bit(argv[2]));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    applyTheme(app);
    platform::provide<SecureStore>(std::make_shared<MemoryStore>());
    platform::provide<Folders>(std::make_shared<TestFolders>());

    SandboxRunner::Options options;
    options.seed = QStringLiteral("big");
    SandboxRunner sandbox(options);
    if (!sandbox.start(60000)) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    Session session(sandbox.baseUrl());
    waitTask(
        session.signIn(QStringLiteral("owner@zelvora.test"), SandboxRunner::defaultPassword()));

    SaleScreen screen(session);
    screen.resize(1366, 768);
    screen.show();
    SaleScreenState &state = screen.state();
    QElapsedTimer loading;
    loading.start();
    // Stalls are counted from the first page on, past the screen's own first drawing.
    if (!QTest::qWaitFor([&] { return state.catalogue().fetched().value_or(0) > 0; }, 60000)) {
        std::fprintf(stderr, "no page of the price list arrived\n");
        return 1;
    }
    app.longest = app.longestCpu = 0;
    const qint64 residentAtFirstPage = residentKb();
    if (!QTest::qWaitFor([&] { return state.catalogue().wholeAt().has_value(); }, 600000)) {
        std::fprintf(stderr, "the price list did not arrive\n");
        return 1;
    }
    std::printf("price list on this computer: %lld goods, in %.1f s\n",
        qlonglong(state.catalogue().length()), double(loading.elapsed()) / 1000);
    QTest::qWait(3000); // its file is written and its search index built
    std::printf("while it was fetched, stored and indexed: longest piece of work on the interface "
                "thread %.2f ms (target 16 ms; %s), %.2f ms of the thread's own processor time; "
                "the whole till holds %.0f MB (VmRSS)\n",
        ms(app.longest), qPrintable(app.longestWhat), ms(app.longestCpu),
        double(residentKb()) / 1024);
    QProcess opening;
    opening.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--open"),
            QFileInfo(*localfile::path(Catalogue::fileName)).absolutePath()});
    opening.waitForFinished(120000);
    std::printf("memory the list holds: %.0f MB after the first whole download (since its first "
                "page), %s MB once opened from its file in a new process (target: the same)\n",
        double(residentKb() - residentAtFirstPage) / 1024,
        opening.readAllStandardOutput().trimmed().constData());

    QLineEdit *field = screen.findChild<QLineEdit *>(SaleSearchBar::fieldKey);
    const QStringList queries = {QStringLiteral("شیر کاله"), QStringLiteral("ماکارونی"),
        QStringLiteral("ZB-0421"), QStringLiteral("پودر لباسشویی"), QStringLiteral("626")};
    std::vector<qint64> keystrokes;
    for (int round = 0; round < 3; ++round) {
        for (const QString &query : queries) {
            app.longest = 0;
            for (const QChar letter : query) {
                QElapsedTimer clock;
                clock.start();
                QTest::sendKeyEvent(
                    QTest::Click, field, Qt::Key_unknown, QString(letter), Qt::NoModifier);
                keystrokes.push_back(clock.nsecsElapsed());
                QTest::qWait(120); // a quick typist
            }
            if (!QTest::qWaitFor([&] { return !state.searching() && state.resultsFor(); }, 20000))
                std::printf("«%s»: no answer\n", qPrintable(query));
            QTest::qWait(100);
            std::printf("«%s»: %zu results; longest piece of work while searching and drawing: "
                        "%.2f ms\n",
                qPrintable(query), state.results().size(), ms(app.longest));
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::qWait(50);
        }
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("keystrokes: %zu; median %.3f ms, 99th percentile %.3f ms, longest %.3f ms\n",
        keystrokes.size(), ms(keystrokes[keystrokes.size() / 2]),
        ms(keystrokes[keystrokes.size() * 99 / 100]), ms(keystrokes.back()));
    return 0;
}

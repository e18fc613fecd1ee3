// Sells one good again and again through the till's own Till and Journal, as a till process
// would, and prints the key of every sale whose recording it saw confirmed. tst_crash_files
// kills it at random moments and starts it again on the same folder.
//
//   zelvora-journal-seller FOLDER BASE_URL CODE COUNT [offline|post]
//
// At start it holds the folder's instance lock (exit 3 when another holds it), signs in, and
// sends whatever waits in the journal before it sells anything new. It stops once COUNT sales
// of its own are confirmed, counted in "seller-count" in FOLDER across runs.
//
// "offline" sells as a till without the service does: each sale is only kept in the journal's
// outbox, and "kept KEY NUMBER" is printed once its confirmation would be shown; it stops when
// the outbox holds COUNT sales. "post" sends the outbox and stops when it is empty.

#include "api/journal.h"
#include "api/local_file.h"
#include "api/session.h"
#include "api/till.h"
#include "fixed_folders.h"
#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

class NoStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

// Straight to the pipe, so that a line printed is a sale confirmed even when killed right after.
void say(const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    [[maybe_unused]] const ssize_t written
        = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

qint64 confirmedSoFar(const QString &file)
{
    const std::optional<QByteArray> bytes = localfile::read(file);
    return bytes ? bytes->trimmed().toLongLong() : 0;
}

// The outbox filled to `count` sales, each kept before it is confirmed.
QCoro::Task<int> sellOffline(Session &session, QString code, qint64 count)
{
    Journal &journal = session.journal();
    Till till(session);
    co_await till.load();
    const std::vector<PosItem> found = co_await till.find(code);
    if (found.empty())
        co_return 2;
    till.priceHere(0.09);
    while (qint64(journal.outbox().size()) < count) {
        till.add(found.front());
        const JournalEntry kept = till.sellHere(std::nullopt);
        say("kept " + kept.key.toUtf8() + ' ' + QByteArray::number(kept.provisional->number));
    }
    till.dispose();
    co_return 0;
}

QCoro::Task<int> sell(QString folder, QString baseUrl, QString code, qint64 count, QString mode)
{
    Session session(baseUrl);
    co_await session.signIn(QStringLiteral("owner@zelvora.test"), QStringLiteral("zelvora-demo"));
    Journal &journal = session.journal();
    if (mode == QLatin1String("offline"))
        co_return co_await sellOffline(session, code, count);
    const QString counter = QDir(folder).filePath(QStringLiteral("seller-count"));
    qint64 confirmed = confirmedSoFar(counter);
    const auto confirm = [&](const QString &key) {
        say("confirmed " + key.toUtf8());
        localfile::replace(counter, QByteArray::number(++confirmed));
    };
    QObject::connect(
        &journal, &Journal::settled, [&](const JournalEntry &entry, const JournalAnswer &answer) {
            if (answer.recorded)
                confirm(entry.key);
        });
    // What an earlier run left out goes first, until the service has answered all of it.
    while (!journal.mine().empty())
        co_await journal.resendMine();
    if (mode == QLatin1String("post"))
        co_return 0;

    Till till(session);
    co_await till.load();
    const std::vector<PosItem> found = co_await till.find(code);
    if (found.empty())
        co_return 2;
    while (confirmed < count) {
        till.add(found.front());
        try {
            co_await till.sell(); // confirmed through the journal's answer
        } catch (const ApiException &) {
        }
        while (till.inDoubt())
            co_await journal.resendMine();
    }
    till.dispose();
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 5 && argc != 6)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    platform::provide<Folders>(std::make_shared<FixedFolders>(folder));
    platform::provide<SecureStore>(std::make_shared<NoStore>());
    InstanceLock lock(folder);
    if (lock.acquire() != InstanceLock::Outcome::held)
        return 3;
    int status = 1;
    QTimer::singleShot(0, [&] {
        [](QCoreApplication &app, int &status, QStringList args) -> QCoro::Task<> {
            try {
                status
                    = co_await sell(args[1], args[2], args[3], args[4].toLongLong(), args.value(5));
            } catch (const std::exception &error) {
                std::fprintf(stderr, "%s\n", error.what());
                status = 1;
            }
            app.exit(status);
        }(application, status, application.arguments());
    });
    return application.exec();
}

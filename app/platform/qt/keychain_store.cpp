#include "keychain_store.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <functional>

namespace {

// How a job ended, taken on the keyring's thread.
struct Outcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// The one thread of the keyring's work in this process: the keyring library keeps its state (its
// queue of jobs, its connection to the service) on the thread that first used it. It stops when
// the application ends, and starts again with the next one.
QThread *keyringThread = nullptr;

QObject *keyringContext()
{
    static QObject *const context = [] {
        keyringThread = new QThread;
        keyringThread->setObjectName(QStringLiteral("keyring"));
        auto *made = new QObject;
        made->moveToThread(keyringThread);
        return made;
    }();
    if (!keyringThread->isRunning()) {
        keyringThread->start();
        qAddPostRoutine([] {
            keyringThread->quit();
            keyringThread->wait();
        });
    }
    return context;
}

// A job's end, promised to the interface thread; a job that never ran (its thread stopped
// first) ends as a failure, so that no one waits for it.
struct Promised
{
    QPromise<Outcome> promise;
    bool kept = false;

    void keep(Outcome outcome)
    {
        promise.addResult(std::move(outcome));
        promise.finish();
        kept = true;
    }
    ~Promised()
    {
        if (!kept)
            keep({QKeychain::OtherError, QStringLiteral("the keyring's thread stopped"), {}});
    }
};

// Makes the job on the keyring's thread, starts it there and hands back how it ended; the job
// deletes itself after finishing.
QFuture<Outcome> run(std::function<QKeychain::Job *()> make)
{
    auto promised = std::make_shared<Promised>();
    promised->promise.start();
    QFuture<Outcome> ended = promised->promise.future();
    QMetaObject::invokeMethod(keyringContext(), [promised, make = std::move(make)] {
        QKeychain::Job *job = make();
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, job, [promised](QKeychain::Job *done) {
            Outcome outcome {done->error(), done->errorString(), {}};
            if (const auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                outcome.text = read->textData();
            promised->keep(std::move(outcome));
        });
        job->start();
    });
    return ended;
}

[[noreturn]] void fail(const char *what, const Outcome &outcome)
{
    throw SecureStoreError(std::string(what) + ": " + outcome.errorString.toStdString());
}

} // namespace

KeychainStore::KeychainStore(QString service)
    : m_service(std::move(service))
{
}

void KeychainStore::readAhead(const QString &key)
{
    m_ahead.emplace(Ahead {key, _read(key)});
}

void KeychainStore::_forgetAhead(const QString &key)
{
    // Jobs run in order: the answer read ahead would tell what was there before this change.
    if (m_ahead && m_ahead->key == key)
        m_ahead.reset();
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    if (m_ahead && m_ahead->key == key) {
        QCoro::Task<std::optional<QString>> reading = std::move(m_ahead->reading);
        m_ahead.reset();
        co_return co_await std::move(reading);
    }
    co_return co_await _read(std::move(key));
}

QCoro::Task<std::optional<QString>> KeychainStore::_read(QString key)
{
    const auto make = [service = m_service, key] {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        return static_cast<QKeychain::Job *>(job);
    };
    QFuture<Outcome> ending = run(make);
    const Outcome outcome = co_await ending;
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        fail("keyring read failed", outcome);
    co_return outcome.text;
}

QCoro::Task<> KeychainStore::write(QString key, QString value)
{
    _forgetAhead(key);
    const auto make = [service = m_service, key, value] {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(value);
        return static_cast<QKeychain::Job *>(job);
    };
    QFuture<Outcome> ending = run(make);
    const Outcome outcome = co_await ending;
    if (outcome.error != QKeychain::NoError)
        fail("keyring write failed", outcome);
}

QCoro::Task<> KeychainStore::remove(QString key)
{
    _forgetAhead(key);
    const auto make = [service = m_service, key] {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        return static_cast<QKeychain::Job *>(job);
    };
    QFuture<Outcome> ending = run(make);
    const Outcome outcome = co_await ending;
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail("keyring delete failed", outcome);
}

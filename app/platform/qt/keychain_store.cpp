#include "keychain_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

// Starts the job and waits for it; the job deletes itself after finishing.
QCoro::Task<QKeychain::Job *> run(QKeychain::Job *job)
{
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->start();
    co_return co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const char *what, const QKeychain::Job *job)
{
    throw SecureStoreError(std::string(what) + ": " + job->errorString().toStdString());
}

} // namespace

KeychainStore::KeychainStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    co_await run(job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("keyring read failed", job);
    co_return job->textData();
}

QCoro::Task<> KeychainStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await run(job);
    if (job->error() != QKeychain::NoError)
        fail("keyring write failed", job);
}

QCoro::Task<> KeychainStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    co_await run(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("keyring delete failed", job);
}

#include "instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

#include <chrono>

namespace {

constexpr auto askLimit = std::chrono::milliseconds(500);

} // namespace

InstanceLock::InstanceLock(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_lock(QDir(folder).filePath(fileName))
    , m_name(QStringLiteral("zelvora-till-")
          + QString::fromLatin1(QCryptographicHash::hash(
              QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256)
                                    .toHex()
                                    .left(16)))
{
    // A lock is stale only when its process is gone, never because it is old.
    m_lock.setStaleLockTime(std::chrono::milliseconds::zero());
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *other = m_server.nextPendingConnection())
            other->deleteLater();
        Q_EMIT raiseWanted();
    });
}

InstanceLock::Outcome InstanceLock::acquire(bool listenNow)
{
    QDir().mkpath(QFileInfo(m_lock.fileName()).absolutePath());
    if (m_lock.tryLock(std::chrono::milliseconds::zero())) {
        m_held = true;
        if (listenNow)
            listen();
        return Outcome::held;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        // Not knowing whether another till runs, this one does not: a second start would fail
        // the same way and two tills would write one journal over each other.
        // clang-format off
        m_why = QStringLiteral("صندوق باز نشد: قفل پوشهٔ صندوق («%1») گرفته نشد؛ شاید دیسک پر است یا روی این پوشه نمی‌شود نوشت. جا باز کنید یا دسترسی پوشه را درست کنید و دوباره باز کنید.").arg(QDir::toNativeSeparators(m_lock.fileName()));
        // clang-format on
        return Outcome::failed;
    }
    // A later start that finds no listener yet (the first is still drawing) only goes.
    QLocalSocket first;
    first.connectToServer(m_name);
    first.waitForConnected(int(askLimit.count()));
    return Outcome::elsewhere;
}

void InstanceLock::listen()
{
    if (!m_held || m_server.isListening())
        return;
    // A name left by a killed till would refuse the listen.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(m_name);
}

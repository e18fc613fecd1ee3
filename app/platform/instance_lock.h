#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

// One till process per user folder: two would write the same journal, shift log and settings
// over each other. The first start holds a lock file in the folder and listens for later ones;
// a later start asks it to bring its window forward and goes. A lock left by a killed process
// is taken over.
class InstanceLock : public QObject
{
    Q_OBJECT
public:
    static inline const QString fileName = QStringLiteral("till.lock");

    explicit InstanceLock(const QString &folder, QObject *parent = nullptr);

    enum class Outcome {
        held, // this process now holds the folder
        elsewhere, // another till holds it, and has been asked to show its window
        failed, // the lock could not be taken (a full disk, an unwritable file): `why` says
    };
    // Without `listenNow` the holder listens for later starts only once `listen` is called
    // (after the first frame).
    Outcome acquire(bool listenNow = true);
    void listen();
    // Why the lock could not be taken, in Persian, for the person who started the till.
    QString why() const { return m_why; }

Q_SIGNALS:
    // A later start wants this till's window in front.
    void raiseWanted();

private:
    QLockFile m_lock;
    QLocalServer m_server;
    QString m_name;
    QString m_why;
    bool m_held = false;
};

#pragma once

#include "platform/secure_store.h"

#include <optional>

// The system keyring (Secret Service, Credential Manager), with no insecure fallback. Its work
// runs on a thread of its own: loading the keyring's library and the round trips to the keyring
// service are a good part of the till's start, which the interface thread spends building the
// window meanwhile.
class KeychainStore : public SecureStore
{
public:
    explicit KeychainStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Starts reading `key` now; the next read of it takes that answer, unless the key was
    // written or removed in between. The start asks for the stored session before it has
    // anything to show, so that the keyring's first round trips overlap the window's building.
    void readAhead(const QString &key);

private:
    struct Ahead
    {
        QString key;
        QCoro::Task<std::optional<QString>> reading;
    };

    QCoro::Task<std::optional<QString>> _read(QString key);
    void _forgetAhead(const QString &key);

    QString m_service;
    std::optional<Ahead> m_ahead;
};

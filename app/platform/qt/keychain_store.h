#pragma once

#include "platform/secure_store.h"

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

private:
    QString m_service;
};

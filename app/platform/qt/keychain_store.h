#pragma once

#include "platform/secure_store.h"

// The system keyring (Secret Service, Credential Manager), with no insecure fallback.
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

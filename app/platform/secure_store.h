/*
 * Defines the secure key-value store's interface and its error type; reads, writes and removals
 * are coroutine tasks keyed by string.
 */
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

// The protected per-user key-value store. Failures throw SecureStoreError.
class SecureStore
{
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

class SecureStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

#pragma once

#include "platform/folders.h"

#include <QTemporaryDir>

// Folders inside a throw-away directory, so no test touches a real user's files.
class TestFolders : public Folders
{
public:
    TestFolders();
    QString appSupport() const override;
    QString temporary() const override;
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

// A clock that only moves when told to.
#include "platform/clock.h"

class TestClock : public Clock
{
public:
    explicit TestClock(QDateTime start = QDateTime(QDate(2026, 12, 16), QTime(9, 5)))
        : m_now(std::move(start))
    {
    }
    QDateTime now() const override { return m_now; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void set(QDateTime now) { m_now = std::move(now); }

private:
    QDateTime m_now;
};

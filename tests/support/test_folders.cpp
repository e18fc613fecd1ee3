/*
 * Makes the support and tmp subfolders inside the throw-away root at construction, and each
 * accessor returns its full path there.
 */
#include "test_folders.h"

#include <QDir>

TestFolders::TestFolders()
{
    QDir(m_root.path()).mkpath(QStringLiteral("support"));
    QDir(m_root.path()).mkpath(QStringLiteral("tmp"));
}

QString TestFolders::appSupport() const
{
    return m_root.filePath(QStringLiteral("support"));
}

QString TestFolders::temporary() const
{
    return m_root.filePath(QStringLiteral("tmp"));
}

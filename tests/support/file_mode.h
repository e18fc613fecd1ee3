#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The access bits of what is at `path` itself (a link is not followed), as in 0600; -1 when
// nothing is there.
inline int fileMode(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

/*
 * Opens, narrows and makes the till's files and folders so that only their owner may use them. On
 * POSIX systems files are opened through raw descriptors, so links are refused and modes are set
 * before QFile takes the handle. On Windows the mode steps are skipped and only the link and
 * regular-file checks remain.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace privatefiles {

bool openWrite(QFile &file, const QString &path, bool fresh)
{
#ifdef Q_OS_WIN
    file.setFileName(path);
    return file.open(QIODevice::WriteOnly | (fresh ? QIODevice::NewOnly : QIODevice::Truncate));
#else
    // O_NOFOLLOW refuses a link as the last part of the path; with `fresh`, O_EXCL fails on any
    // existing file instead of truncating it.
    const int handle = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (fresh ? O_EXCL : O_TRUNC), 0600);
    if (handle < 0)
        return false;
    // A file that was already there keeps its mode through the truncation; it is narrowed
    // before anything is written into it.
    if (::fchmod(handle, 0600) != 0) {
        ::close(handle);
        return false;
    }
    // Once this succeeds, QFile owns the descriptor and closes it; on failure it is closed here.
    if (!file.open(handle, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return false;
    }
    return true;
#endif
}

bool openOwnFile(QFile &file, const QString &path)
{
#ifdef Q_OS_WIN
    file.setFileName(path);
    return QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()
        && file.open(QIODevice::ReadOnly);
#else
    // O_NONBLOCK keeps a named pipe from blocking the open; the S_ISREG check below then refuses
    // it.
    const int handle = ::open(
        QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    struct stat status = {};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
        || !file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return false;
    }
    return true;
#endif
}

void narrowOne(const QString &path)
{
#ifndef Q_OS_WIN
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    // Links are skipped, as is a path that already has no group or other bits. The mask keeps the
    // owner and special bits, so 0755 becomes 0700 and 0644 becomes 0600.
    if (::lstat(name.constData(), &status) != 0 || S_ISLNK(status.st_mode)
        || (status.st_mode & 077) == 0)
        return;
    ::chmod(name.constData(), status.st_mode & 07700);
#else
    Q_UNUSED(path);
#endif
}

void narrowFolder(const QString &folder)
{
    namespace fs = std::filesystem;
    narrowOne(folder);
    std::error_code error;
    fs::recursive_directory_iterator walk(fs::path(folder.toStdU16String()), error);
    // The walk stops quietly at its first error, and whatever it has not reached stays as it was.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
        narrowOne(QString::fromStdU16String(walk->path().u16string()));
}

std::optional<QString> makeFolder(const QString &parent, const QString &prefix)
{
    if (parent.isEmpty())
        return std::nullopt;
    // mkdtemp: a name no one else holds, made 0700.
    QTemporaryDir made(QDir(parent).filePath(prefix + QStringLiteral("-XXXXXX")));
    if (!made.isValid())
        return std::nullopt;
    // Without this, the folder would be deleted when `made` goes out of scope.
    made.setAutoRemove(false);
    return made.path();
}

} // namespace privatefiles

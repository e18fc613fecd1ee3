#include "local_file.h"

#include "platform/folders.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace localfile {

namespace {

// Until the data is on the disk, a power cut can leave the renamed file empty.
bool syncToDisk(QFile &file)
{
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// The rename itself is an entry of the folder, kept only once the folder is on the disk too.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const int handle
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
#else
    Q_UNUSED(folder);
#endif
}

bool writeSynced(const QString &path, const QByteArray &bytes)
{
    QFile file;
    return privatefiles::openWrite(file, path) && file.write(bytes) == bytes.size() && file.flush()
        && syncToDisk(file);
}

} // namespace

std::optional<QString> path(const QString &name)
{
    const QString folder = Folders::current().appSupport();
    if (folder.isEmpty())
        return std::nullopt;
    return QDir(folder).filePath(name);
}

std::optional<QByteArray> read(const QString &path, qsizetype room)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // Read straight into a buffer with the room: making room later would copy the whole file.
    const qint64 size = file.size();
    QByteArray bytes;
    bytes.reserve(size + room);
    bytes.resize(size);
    if (file.read(bytes.data(), size) != size)
        return std::nullopt;
    return bytes;
}

bool replace(const QString &path, const QByteArray &bytes)
{
    privatefiles::narrowOne(QFileInfo(path).absolutePath());
    const QString temporary = path + QStringLiteral(".tmp");
    // QFile::rename never replaces an existing file; the standard library's rename does, in
    // one step, so the file always holds one complete document.
    std::error_code error;
    const bool written = writeSynced(temporary, bytes);
    if (written)
        std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
            std::filesystem::path(path.toStdU16String()), error);
    if (!written || error) {
        // A half-written or unmovable copy is of no use to anyone.
        QFile::remove(temporary);
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

std::optional<QString> privateTemporaryFolder()
{
    static QString parent;
    static QString folder;
    const QString wanted = Folders::current().temporary();
    const QFileInfo info(folder);
    if (wanted != parent || folder.isEmpty() || !info.isDir() || info.isSymLink()) {
        const std::optional<QString> made
            = privatefiles::makeFolder(wanted, QStringLiteral("zelvora-till"));
        if (!made)
            return std::nullopt;
        parent = wanted;
        folder = *made;
    }
    return folder;
}

QString isoTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseIsoTime(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toLocalTime();
}

} // namespace localfile

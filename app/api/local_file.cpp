#include "local_file.h"

#include "platform/folders.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace localfile {

std::optional<QString> path(const QString &name)
{
    const QString folder = Folders::current().appSupport();
    if (folder.isEmpty())
        return std::nullopt;
    return QDir(folder).filePath(name);
}

std::optional<QByteArray> read(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool replace(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".tmp");
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (file.write(bytes) != bytes.size() || !file.flush())
            return false;
    }
    // QFile::rename never replaces an existing file; the standard library's rename does, in
    // one step, so the file always holds one complete document.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
        std::filesystem::path(path.toStdU16String()), error);
    return !error;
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

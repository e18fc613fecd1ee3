#include "folders.h"

#include "registry.h"

#include <QDir>
#include <QStandardPaths>

QString StandardFolders::appSupport() const
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(path);
    return path;
}

QString StandardFolders::temporary() const
{
    return QDir::tempPath();
}

const Folders &Folders::current()
{
    static const StandardFolders standard;
    const Folders *registered = platform::find<Folders>();
    return registered ? *registered : standard;
}

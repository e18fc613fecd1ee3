#include "folders.h"

#include "private_files.h"
#include "registry.h"

#include <QDir>
#include <QStandardPaths>

QString StandardFolders::appSupport() const
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(path);
    // The shift log, the journal and the profile copy name customers and the user.
    privatefiles::narrowOne(path);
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

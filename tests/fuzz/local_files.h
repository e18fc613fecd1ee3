#pragma once

#include "fuzz_support.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The local-file targets: the input is written as the file, then read by the till's own class.
namespace fuzz {

class ScratchFolders : public Folders
{
public:
    QString appSupport() const override { return m_root.path(); }
    QString temporary() const override { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

inline void putLocalFile(const QString &name, const uint8_t *data, size_t size)
{
    static const auto folders = [] {
        needApplication();
        auto registered = std::make_shared<ScratchFolders>();
        platform::provide<Folders>(registered);
        return registered;
    }();
    QFile file(QDir(folders->appSupport()).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
}

} // namespace fuzz

#pragma once

#include "platform/folders.h"

#include <QString>

// The crash programs' folders: the one folder the suite hands them, for every file.
class FixedFolders : public Folders
{
public:
    explicit FixedFolders(QString folder)
        : m_folder(std::move(folder))
    {
    }
    QString appSupport() const override { return m_folder; }
    QString temporary() const override { return m_folder; }

private:
    QString m_folder;
};

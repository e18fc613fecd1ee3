#pragma once

#include <QString>

// The per-user application-support folder and the user's temporary folder.
class Folders
{
public:
    virtual ~Folders() = default;
    virtual QString appSupport() const = 0; // created when missing
    virtual QString temporary() const = 0;

    // The registered folders, or the standard per-user ones.
    static const Folders &current();
};

class StandardFolders : public Folders
{
public:
    QString appSupport() const override;
    QString temporary() const override;
};

#pragma once

#include "platform/sharing.h"

// A desktop has no share sheet: Windows opens the file's folder with the file selected; other
// systems offer "Save as…" to put a copy where the person wants it.
class DesktopSharing : public Sharing
{
public:
    QCoro::Task<bool> share(QString path, QString type, QString subject) override;
};

#pragma once

#include <QUrl>

// Opening a web or mail link in the user's own program for it.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    // False when the link was refused or nothing could open it.
    virtual bool open(const QUrl &url) = 0;
};

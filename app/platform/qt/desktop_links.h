#pragma once

#include "platform/links.h"

// Hands https, http and mailto links to the desktop; any other scheme (file, a program's own
// handler) is refused, so text from outside cannot start local programs.
class DesktopLinks : public LinkOpener
{
public:
    bool open(const QUrl &url) override;
    static bool isOpenable(const QUrl &url);
};

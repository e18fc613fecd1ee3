/*
 * Checks a link's scheme before the desktop sees it: the scheme is compared in lower case, and an
 * invalid URL is refused first.
 */
#include "desktop_links.h"

#include <QDesktopServices>

bool DesktopLinks::isOpenable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http")
            || scheme == QLatin1String("mailto"));
}

bool DesktopLinks::open(const QUrl &url)
{
    return isOpenable(url) && QDesktopServices::openUrl(url);
}

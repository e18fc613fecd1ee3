/*
 * Builds the build-time identity strings and chooses the service's base URL from the command line,
 * the environment or the default. It refuses any URL that would send traffic in clear to a host
 * that is not loopback.
 */
#include "config.h"

#include <QHostAddress>

namespace config {

QString appClient()
{
    return QStringLiteral("%1/%2+%3")
        .arg(QLatin1String(clientKind), QLatin1String(versionName))
        .arg(buildNumber);
}

QString title()
{
    return QStringLiteral("زلورا");
}

QString defaultBaseUrl()
{
    return QStringLiteral("https://app.zelvora.ir/api/v1");
}

bool isSafeServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    // A host name other than localhost gives a null address and is refused; only a literal
    // loopback address passes.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

BaseUrlChoice baseUrl(const QStringList &arguments, const QString &environmentValue)
{
    QString chosen;
    // A separate `--base-url URL` pair outranks the `--base-url=URL` form. Among several `=` forms
    // the last wins, and an empty value falls through to the environment.
    const qsizetype flag = arguments.indexOf(QStringLiteral("--base-url"));
    if (flag >= 0) {
        if (flag + 1 >= arguments.size())
            return {{}, QStringLiteral("--base-url needs a URL")};
        chosen = arguments.at(flag + 1);
    } else {
        for (const QString &argument : arguments) {
            if (argument.startsWith(QLatin1String("--base-url=")))
                chosen = argument.mid(11);
        }
    }
    if (chosen.isEmpty())
        chosen = environmentValue;
    if (chosen.isEmpty())
        return {defaultBaseUrl(), {}};

    while (chosen.endsWith(QLatin1Char('/')))
        chosen.chop(1);
    const QUrl url(chosen, QUrl::StrictMode);
    if (!isSafeServiceUrl(url))
        return {{},
            QStringLiteral("Refusing base URL %1: use https, or http to a loopback address only")
                .arg(chosen)};
    return {chosen, {}};
}

} // namespace config

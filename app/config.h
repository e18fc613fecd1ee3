#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Constants fixed at build time, and the one setting a deployment may change: the base URL.
namespace config {

inline constexpr auto clientKind = "windows-till";
inline constexpr auto versionName = "1.0.6";
inline constexpr int buildNumber = 7;

QString appClient(); // "windows-till/1.0.6+7"
QString title(); // the application title
QString defaultBaseUrl();

struct BaseUrlChoice
{
    QString url; // empty when refused
    QString error; // why the override was refused
};

// `--base-url URL` wins over ZELVORA_BASE_URL, which wins over the compiled-in default. Plain
// http is accepted only for loopback hosts, so that a token never crosses a network in clear.
BaseUrlChoice baseUrl(const QStringList &arguments, const QString &environmentValue);

// True for https, and for http to 127.0.0.0/8, ::1 or localhost.
bool isSafeServiceUrl(const QUrl &url);

} // namespace config

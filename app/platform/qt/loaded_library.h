#pragma once

#include <QLibrary>
#include <QtDebug>

#include <memory>

// Loads the library at `path` (with or without its platform's prefix and suffix) and makes the
// service its one exported function `make` gives; none, with a warning naming `what`, when the
// library or the function is missing. The library stays loaded: what it made is its code.
template <typename Service>
std::unique_ptr<Service> loadService(const QString &path, const char *make, const char *what)
{
    QLibrary library(path);
    using Make = Service *(*)();
    const auto made = reinterpret_cast<Make>(library.resolve(make));
    if (!made) {
        qWarning().noquote()
            << QStringLiteral("no %1: %2").arg(QLatin1String(what), library.errorString());
        return nullptr;
    }
    return std::unique_ptr<Service>(made());
}

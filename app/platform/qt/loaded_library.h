#pragma once

#include <QLibrary>
#include <QString>
#include <QtDebug>

#include <memory>

// A service made by a library of its own, loaded the first time it is asked for. The library at
// `path` (with or without its platform's prefix and suffix) exports one function, `make`, that
// makes the service. Without the library or that function, there is no service, and one warning
// names `what`. The library stays loaded: what it made is its code.
template <typename Service> class LoadedService
{
public:
    LoadedService(QString path, const char *make, const char *what)
        : m_path(std::move(path))
        , m_make(make)
        , m_what(what)
    {
    }

    // The service, or null when it cannot be loaded.
    Service *get()
    {
        if (!m_tried) {
            m_tried = true;
            QLibrary library(m_path);
            using Make = Service *(*)();
            if (const auto made = reinterpret_cast<Make>(library.resolve(m_make)))
                m_service.reset(made());
            else
                qWarning().noquote() << QStringLiteral("no %1: %2")
                                            .arg(QLatin1String(m_what), library.errorString());
        }
        return m_service.get();
    }

private:
    QString m_path;
    const char *m_make;
    const char *m_what;
    std::unique_ptr<Service> m_service;
    bool m_tried = false;
};

#pragma once

#include "api/api_exception.h"
#include "json.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

// Shared by the fuzz targets. A reader may refuse what it is given (a format error, or the
// general error a reply that cannot be read turns into); anything else escapes to libFuzzer as
// a finding, as do crashes and sanitizer reports.
namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A reply body as the service client reads it: anything that is not an object reads as {}.
inline json::Json reply(const uint8_t *data, size_t size)
{
    return json::parseObject(bytes(data, size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

template <typename Read> void mayRefuse(Read read)
{
    try {
        read();
    } catch (const json::FormatError &) {
    } catch (const ApiException &) {
    }
}

// The local files are read through the event loop and a worker thread.
inline void needApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

} // namespace fuzz

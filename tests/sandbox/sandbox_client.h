/*
 * Wraps calls to a SandboxRunner for the sandbox tests. Caller sends a request with one account's
 * token and returns an Answer holding the status and the parsed body, and the free helpers read or
 * compare such bodies. The JSON type is ordered_json, so dumped bodies keep their members in
 * insertion order.
 */
#pragma once

#include "support/sandbox_runner.h"

#include <QTest>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

struct Answer
{
    int status = 0;
    json body;
};

inline json parseBody(const QByteArray &raw)
{
    const json parsed = json::parse(raw.toStdString(), nullptr, false);
    // Parsing with exceptions off yields a discarded value on bad text; turning it into null makes
    // an empty or non-JSON reply read as a missing body.
    return parsed.is_discarded() ? json() : parsed;
}

// JSON calls to the sandbox with one account's token.
struct Caller
{
    const SandboxRunner *sandbox = nullptr;
    QByteArray token;

    Answer get(const QString &path) const
    {
        const auto reply = sandbox->send("GET", path, {}, token);
        return {reply.status, parseBody(reply.body)};
    }
    // With no body given, the request carries "{}".
    Answer post(const QString &path, const json &body = json::object()) const
    {
        const auto reply
            = sandbox->send("POST", path, QByteArray::fromStdString(body.dump()), token);
        return {reply.status, parseBody(reply.body)};
    }
};

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The first validation text of a 422 reply for a field.
inline std::string firstError(const json &body, const char *field)
{
    if (!body.contains("errors") || !body["errors"].contains(field))
        return {};
    // Expects errors[field] to be an array whose first item is a string.
    return body["errors"][field].at(0).get<std::string>();
}

// Looks for any UTF-16 unit in the Arabic block, U+0600 to U+06FF, where Persian letters and
// digits lie.
inline bool hasPersian(const std::string &text)
{
    const QString s = QString::fromStdString(text);
    for (QChar c : s)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    return false;
}

// QCOMPARE cannot take JSON values; this compares them and shows both on a mismatch.
#define JCOMPARE(actual, expected)                                                                 \
    do {                                                                                           \
        const json a_ = (actual);                                                                  \
        const json e_ = (expected);                                                                \
        if (a_ != e_)                                                                              \
            QFAIL(qPrintable(QStringLiteral("%1 is %2, expected %3")                               \
                                 .arg(QStringLiteral(#actual), qs(a_.dump()), qs(e_.dump()))));    \
    } while (false)

#define START_SANDBOX(runner) QVERIFY2((runner).start(), qPrintable((runner).errorString()))

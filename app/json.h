#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

// The reading rules for service and file JSON, in one place: absent or null gives the default,
// a wrong type makes the record unreadable (FormatError). Member order is kept on writing.
namespace json {

using Json = nlohmann::ordered_json;

class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A reply or file body as an object: anything that is not a JSON object reads as an empty one.
Json parseObject(const QByteArray &bytes);
// A file body: none when it is not JSON at all, or nested more than 2,048 levels deep.
std::optional<Json> parse(const QByteArray &bytes);
QByteArray dump(const Json &value); // compact UTF-8

// A member's value to write: the value, or null for none.
Json orNull(const std::optional<QString> &text);
Json orNull(std::optional<qint64> number);

QString toQString(const std::string &utf8);
std::string toStd(const QString &text);

// The member's value, or nullptr when the member is absent or null.
const Json *member(const Json &object, std::string_view key);

qint64 integer(const Json &object, std::string_view key, qint64 fallback = 0); // truncated
std::optional<qint64> optInteger(const Json &object, std::string_view key);
qint64 requiredInteger(const Json &object, std::string_view key);
double real(const Json &object, std::string_view key, double fallback = 0);
std::optional<double> optReal(const Json &object, std::string_view key);

QString text(const Json &object, std::string_view key); // a text; "" when absent
std::optional<QString> optText(const Json &object, std::string_view key);

// The text form: a text unchanged, any other value its JSON text (1023, true, 2.5).
QString textForm(const Json &value);
QString textForm(const Json &object, std::string_view key, const QString &absent = {});
std::optional<QString> optTextForm(const Json &object, std::string_view key);

bool flag(const Json &object, std::string_view key); // true only for the JSON value true

const Json &object(const Json &object, std::string_view key); // {} when absent
const Json &list(const Json &object, std::string_view key); // [] when absent

qint64 asInteger(const Json &value, std::string_view what); // a number, truncated

// Reads each entry of a list member with `read`; a missing list reads as empty.
template <typename Read> auto listOf(const Json &object, std::string_view key, Read read)
{
    using T = std::decay_t<decltype(read(std::declval<const Json &>()))>;
    std::vector<T> out;
    const Json &entries = list(object, key);
    out.reserve(entries.size());
    for (const Json &entry : entries)
        out.push_back(read(entry));
    return out;
}

} // namespace json

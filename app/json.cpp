#include "json.h"

#include <cmath>

namespace json {

namespace {

[[noreturn]] void wrongType(std::string_view key, const char *expected)
{
    throw FormatError("member \"" + std::string(key) + "\" is not " + expected);
}

const Json &emptyObject()
{
    static const Json value = Json::object();
    return value;
}

const Json &emptyList()
{
    static const Json value = Json::array();
    return value;
}

// Writing or copying a value recurses once per level of nesting, so a body nested a million
// deep would overflow the stack; such a body is refused before it is parsed. The limit lies above
// the price list's fast reader's own (1,024), so every document that reader takes, this one
// takes too.
constexpr int maxNesting = 2048;

bool nestedTooDeep(const QByteArray &bytes)
{
    int depth = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inText) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

Json parseObject(const QByteArray &bytes)
{
    std::optional<Json> value = parse(bytes);
    if (!value || !value->is_object())
        return Json::object();
    return std::move(*value);
}

Json orNull(const std::optional<QString> &text)
{
    return text ? Json(toStd(*text)) : Json(nullptr);
}

Json orNull(std::optional<qint64> number)
{
    return number ? Json(*number) : Json(nullptr);
}

std::optional<Json> parse(const QByteArray &bytes)
{
    // The reader takes a NUL byte for the end of the input and would not look past it; no JSON
    // holds one outside a string, nor inside.
    if (nestedTooDeep(bytes) || bytes.contains('\0'))
        return std::nullopt;
    // nlohmann rejects invalid UTF-8 inside strings, which covers "not UTF-8".
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QByteArray dump(const Json &value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString toQString(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

const Json *member(const Json &object, std::string_view key)
{
    if (!object.is_object())
        throw FormatError("record is not an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

qint64 asInteger(const Json &value, std::string_view what)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            wrongType(what, "an integer in range");
        return qint64(u);
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            wrongType(what, "an integer in range");
        return qint64(d);
    }
    wrongType(what, "a number");
}

qint64 integer(const Json &object, std::string_view key, qint64 fallback)
{
    const Json *value = member(object, key);
    return value ? asInteger(*value, key) : fallback;
}

std::optional<qint64> optInteger(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    return asInteger(*value, key);
}

qint64 requiredInteger(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        throw FormatError("member \"" + std::string(key) + "\" is missing");
    return asInteger(*value, key);
}

double real(const Json &object, std::string_view key, double fallback)
{
    return optReal(object, key).value_or(fallback);
}

std::optional<double> optReal(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongType(key, "a number");
    return value->get<double>();
}

QString text(const Json &object, std::string_view key)
{
    return optText(object, key).value_or(QString());
}

std::optional<QString> optText(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a text");
    return toQString(value->get_ref<const std::string &>());
}

QString textForm(const Json &value)
{
    if (value.is_string())
        return toQString(value.get_ref<const std::string &>());
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString textForm(const Json &object, std::string_view key, const QString &absent)
{
    const Json *value = member(object, key);
    return value ? textForm(*value) : absent;
}

std::optional<QString> optTextForm(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    return textForm(*value);
}

bool flag(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

const Json &object(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return emptyObject();
    if (!value->is_object())
        wrongType(key, "an object");
    return *value;
}

const Json &list(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return emptyList();
    if (!value->is_array())
        wrongType(key, "a list");
    return *value;
}

} // namespace json

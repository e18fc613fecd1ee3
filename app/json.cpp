#include "json.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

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
// deep would overflow the stack; such a body is refused as it is read. The limit lies above the
// price list's fast reader's own (1,024), so every document that reader takes, this one takes too.
constexpr std::size_t maxNesting = 2048;

// An object with more members than this finds a repeated key through an index, not by a search.
constexpr std::size_t indexedFrom = 16;

// Builds the document as the bytes are read, in one pass whatever the shape. The order-keeping
// map searches every member on each insert, so an object is gathered in a plain list first and
// handed over whole, with a repeated key found through an index once the object grows. A
// repeated key keeps its first place and takes its last value, as the map itself would.
class Builder : public nlohmann::json_sax<Json>
{
public:
    std::optional<Json> take()
    {
        if (!m_done)
            return std::nullopt;
        return std::move(m_root);
    }

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t &) override { return put(Json(value)); }
    bool string(string_t &value) override { return put(Json(std::move(value))); }
    bool binary(binary_t &) override { return false; } // JSON text holds none

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t &value) override
    {
        m_frames.back().key = std::move(value);
        return true;
    }
    bool end_object() override
    {
        Frame frame = close();
        Json value(Json::value_t::object);
        auto &members = value.get_ref<Json::object_t &>();
        members.reserve(frame.members.size());
        for (auto &[name, member] : frame.members)
            members.emplace_back(std::move(name), std::move(member));
        return put(std::move(value));
    }

    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override
    {
        Frame frame = close();
        return put(Json(std::move(frame.items)));
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    struct Frame
    {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        Json::array_t items;
        // Open addressing over the members: a slot holds a member's place + 1, 0 when free.
        std::vector<std::uint64_t> index;
    };

    bool open(bool object)
    {
        if (m_frames.size() >= maxNesting)
            return false;
        m_frames.emplace_back();
        m_frames.back().object = object;
        return true;
    }

    Frame close()
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        return frame;
    }

    bool put(Json &&value)
    {
        if (m_frames.empty()) {
            m_root = std::move(value);
            m_done = true;
            return true;
        }
        Frame &frame = m_frames.back();
        if (!frame.object) {
            frame.items.push_back(std::move(value));
            return true;
        }
        if (frame.index.empty()) {
            // A small object: a search is quicker than an index.
            for (auto &[name, member] : frame.members) {
                if (name == frame.key) {
                    member = std::move(value);
                    return true;
                }
            }
            frame.members.emplace_back(std::move(frame.key), std::move(value));
            if (frame.members.size() > indexedFrom)
                reindex(frame);
            return true;
        }
        std::uint64_t &slot = slotFor(frame, frame.key);
        if (slot != 0) {
            frame.members[std::uint32_t(slot) - 1].second = std::move(value);
            return true;
        }
        slot = slotValue(frame.key, frame.members.size());
        frame.members.emplace_back(std::move(frame.key), std::move(value));
        // Grown past three quarters full: probes would grow long.
        if (frame.members.size() * 4 > frame.index.size() * 3)
            reindex(frame);
        return true;
    }

    static std::uint32_t hashOf(const std::string &key)
    {
        return std::uint32_t(std::hash<std::string> {}(key));
    }

    // A slot keeps the key's hash beside its place, so that a probe seldom reads a member.
    static std::uint64_t slotValue(const std::string &key, std::size_t place)
    {
        return (std::uint64_t(hashOf(key)) << 32) | std::uint64_t(place + 1);
    }

    // The slot that holds `key`, or the free slot where it would go.
    static std::uint64_t &slotFor(Frame &frame, const std::string &key)
    {
        const std::uint32_t hash = hashOf(key);
        const std::size_t mask = frame.index.size() - 1;
        std::size_t at = hash & mask;
        while (frame.index[at] != 0
            && (std::uint32_t(frame.index[at] >> 32) != hash
                || frame.members[std::uint32_t(frame.index[at]) - 1].first != key))
            at = (at + 1) & mask;
        return frame.index[at];
    }

    static void reindex(Frame &frame)
    {
        std::size_t size = 64;
        while (size < frame.members.size() * 2)
            size *= 2;
        frame.index.assign(size, 0);
        for (std::size_t i = 0; i < frame.members.size(); ++i)
            slotFor(frame, frame.members[i].first) = slotValue(frame.members[i].first, i);
    }

    std::vector<Frame> m_frames;
    Json m_root;
    bool m_done = false;
};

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
    // No JSON holds a NUL byte, outside a string or inside.
    if (bytes.contains('\0'))
        return std::nullopt;
    // nlohmann rejects invalid UTF-8 inside strings, which covers "not UTF-8".
    Builder builder;
    if (!Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder))
        return std::nullopt;
    return builder.take();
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

/*
 * Shared helpers for the sandbox handlers: refusals thrown as Refusal, number and rial formatting,
 * hashing and random tokens, Solar Hijri and ISO dates, Persian digits, and request-body readers.
 * A handler gets its body from parseBody, then pulls members out with intMember, optInt, optId,
 * existingId and qtyValue, and each of these refuses with a 422 that names the member. Ids go
 * through idFrom in both its text and JSON forms, so paths, queries and bodies accept the same
 * range.
 */
#include "util.h"

#include "db.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace sandbox {

void refuse(int status, const std::string &message)
{
    // The body holds only the message; the status becomes the reply code.
    throw Refusal(status, json {{"message", message}});
}

void invalid(const std::string &field, const std::string &text)
{
    json errors = json::object();
    errors[field] = json::array({text});
    // For example, invalid("qty", t) throws a 422 with body {"message": t, "errors": {"qty":
    // [t]}}.
    throw Refusal(422, json {{"message", text}, {"errors", errors}});
}

json number(double value)
{
    // Below 9e15 every whole double is exact, so the cast loses nothing. 3.0 goes out as 3, while
    // 2.5 and 1e16 stay reals.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
        return json(static_cast<std::int64_t>(value));
    return json(value);
}

std::int64_t roundRial(double value)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<std::int64_t>(std::llround(value));
}

std::string sha256Hex(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // Each byte is drawn separately from the system generator. Hex doubles the length, so 16 bytes
    // give 32 characters.
    for (int i = 0; i < bytes; ++i)
        raw[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return raw.toHex().toStdString();
}

namespace {

// Gregorian to Solar Hijri, the arithmetic form used by the Iranian calendar tables.
void toJalali(int gy, int gm, int gd, int &jy, int &jm, int &jd)
{
    static const int sums[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int gy2 = gm > 2 ? gy + 1 : gy;
    long days = 355666 + 365L * gy + (gy2 + 3) / 4 - (gy2 + 99) / 100 + (gy2 + 399) / 400 + gd
        + sums[gm - 1];
    jy = -1595 + 33 * static_cast<int>(days / 12053);
    days %= 12053;
    jy += 4 * static_cast<int>(days / 1461);
    days %= 1461;
    if (days > 365) {
        jy += static_cast<int>((days - 1) / 365);
        days = (days - 1) % 365;
    }
    // The first six months have 31 days and the rest 30. For example, 185 remaining days is month
    // 6, day 31, and 186 is month 7, day 1.
    if (days < 186) {
        jm = 1 + static_cast<int>(days / 31);
        jd = 1 + static_cast<int>(days % 31);
    } else {
        jm = 7 + static_cast<int>((days - 186) / 30);
        jd = 1 + static_cast<int>((days - 186) % 30);
    }
}

std::string jalali(const QDate &date)
{
    int jy = 0, jm = 0, jd = 0;
    toJalali(date.year(), date.month(), date.day(), jy, jm, jd);
    char text[40];
    // The year, month and day are zero-padded and joined by slashes.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", jy, jm, jd);
    return text;
}

} // namespace

std::string jalaliToday()
{
    return jalali(QDate::currentDate());
}

std::string jalaliFromDays(int daysAgo)
{
    // A positive count goes back in time, and jalaliFromDays(0) equals jalaliToday().
    return jalali(QDate::currentDate().addDays(-daysAgo));
}

std::string isoNow()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
}

std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text made only of whitespace trims to an empty string.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string faDigits(const std::string &text)
{
    static const char *digits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string out;
    // Works byte by byte. Bytes of multibyte UTF-8 characters never fall in '0'..'9', so only
    // ASCII digits and the point are replaced, and all other text passes through unchanged.
    for (char c : text) {
        if (c >= '0' && c <= '9')
            out += digits[c - '0'];
        else if (c == '.')
            out += "٫";
        else
            out += c;
    }
    return out;
}

std::string faNumber(double value)
{
    // Going through number keeps whole values free of a decimal point: 1500.0 prints as 1500
    // rather than 1500.0.
    const json n = number(value);
    return faDigits(n.dump());
}

bool isDigits(const std::string &text)
{
    // Empty text is not digits, and neither is text with a sign, so "", "+5" and "-5" never read
    // as ids.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

namespace {

constexpr int kMaxJsonDepth = 64;

// Counts brackets outside strings; cheap enough to run before every parse.
bool nestedTooDeep(const std::string &text)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash escapes the next character, so a \" does not end the string, and
            // brackets inside strings are never counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Returns at the 65th unclosed bracket without scanning the rest.
            if (++depth > kMaxJsonDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

json parseBody(const std::string &text)
{
    // Runs before the parse, so a body nested too deep never reaches the recursive parser.
    if (nestedTooDeep(text))
        refuse(400, "بدنهٔ درخواست بیش از اندازه تودرتو است.");
    // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
    json body = json::parse(text, nullptr, false);
    // Arrays and scalars are refused as well, since handlers read members by name.
    if (body.is_discarded() || !body.is_object())
        refuse(400, "بدنهٔ درخواست یک شیء JSON درست نیست.");
    return body;
}

std::optional<std::int64_t> idFrom(const std::string &text)
{
    if (!isDigits(text))
        return std::nullopt;
    std::int64_t id = 0;
    // The digit check leaves only overflow for from_chars to catch: "9223372036854775808" is out
    // of range and gives none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return id;
}

std::optional<std::int64_t> idFrom(const json &value)
{
    // The parser stores non-negative integers as unsigned, so the range check against the int64
    // maximum belongs here. Negative integers fall to the next branch and are refused.
    if (value.is_number_unsigned()) {
        const auto id = value.get<std::uint64_t>();
        if (id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(id);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>() >= 0 ? std::optional(value.get<std::int64_t>())
                                              : std::nullopt;
    if (value.is_number_float()) {
        // Whole reals only, and only where a double still counts in ones.
        const double real = value.get<double>();
        // 12.0 gives 12, while 12.5, -1.0 and 1e16 give none.
        if (real >= 0 && real <= 9e15 && real == std::floor(real))
            return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
}

std::int64_t intMember(const json &body, const char *name, const std::string &text)
{
    const auto it = body.find(name);
    if (it == body.end() || !it->is_number())
        invalid(name, text);
    // Any JSON number passes, and a real is truncated toward zero, so 2.9 reads as 2.
    return static_cast<std::int64_t>(it->get<double>());
}

std::int64_t optInt(
    const json &body, const char *name, std::int64_t fallback, const std::string &text)
{
    const auto it = body.find(name);
    // An absent member and an explicit null both give the fallback; any other non-number gets a
    // 422.
    if (it == body.end() || it->is_null())
        return fallback;
    if (!it->is_number())
        invalid(name, text);
    return static_cast<std::int64_t>(it->get<double>());
}

std::optional<std::int64_t> optId(const json &body, const char *name, const std::string &text)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    // A present value that is not an id reports the unknown text, the only text optId is given.
    const auto id = idFrom(*it);
    if (!id)
        invalid(name, text);
    return id;
}

std::int64_t requireRow(Db &db, const char *sql, std::optional<std::int64_t> id, const char *name,
    const std::string &missing, const std::string &unknown)
{
    // An absent id reports the missing text and an id with no row reports the unknown text, both
    // as a 422 under the member's name.
    if (!id)
        invalid(name, missing);
    Stmt stmt(db, sql);
    stmt.bind(1, *id);
    if (!stmt.step())
        invalid(name, unknown);
    return *id;
}

std::int64_t existingId(Db &db, const char *sql, const json &body, const char *name,
    const std::string &missing, const std::string &unknown)
{
    // So {"x": "abc"} and {"x": 99} with no matching row both report the unknown text; only an
    // absent or null member reports the missing one.
    return requireRow(db, sql, optId(body, name, unknown), name, missing, unknown);
}

double qtyValue(const json &value, bool *ok)
{
    *ok = false;
    double qty = 0;
    if (value.is_number()) {
        qty = value.get<double>();
    } else if (value.is_string()) {
        const std::string text = trim(value.get<std::string>());
        if (text.empty())
            return 0;
        char *end = nullptr;
        qty = std::strtod(text.c_str(), &end);
        // The text must be all number: "3kg" stops at the k and fails, while " 2.5 " passes after
        // the trim.
        if (!end || *end != '\0')
            return 0;
    } else {
        return 0;
    }
    // NaN fails both comparisons.
    *ok = std::isfinite(qty) && qty > 0 && qty <= kMaxQty;
    // For example, 0, -1, "inf" and 1000001 fail, while 2.5 and "0.25" pass.
    return *ok ? qty : 0;
}

} // namespace sandbox

#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace sandbox {

using json = nlohmann::ordered_json;

// A refusal ends a handler: its body goes out as the reply and the transaction rolls back.
struct Refusal : std::exception
{
    int status;
    json body;
    Refusal(int s, json b)
        : status(s)
        , body(std::move(b))
    {
    }
    const char *what() const noexcept override { return "refusal"; }
};

[[noreturn]] void refuse(int status, const std::string &message);
// 422 with "errors": field -> list of texts.
[[noreturn]] void invalid(const std::string &field, const std::string &text);

// Whole numbers go out as JSON integers, fractions as reals.
json number(double value);
std::int64_t roundRial(double value);

std::string sha256Hex(const std::string &text);
std::string randomHex(int bytes);

// Today's Solar Hijri date as "1403/09/25" and the wall clock as ISO 8601.
std::string jalaliToday();
std::string jalaliFromDays(int daysAgo);
std::string isoNow();

std::string trim(const std::string &text);
// Latin digits to Persian ones, for messages shown to people.
std::string faDigits(const std::string &text);
std::string faNumber(double value);
bool isDigits(const std::string &text);

// A request body as a JSON object; refuses with 400 when it is malformed, not an object, or nested
// deeper than the parser and every walk over a document (each recursing per level) can bear.
json parseBody(const std::string &text);

// Ids in paths, queries and bodies: a whole number from 0 to the largest int64, or none.
std::optional<std::int64_t> idFrom(const std::string &text);
std::optional<std::int64_t> idFrom(const json &value);

// Bounds on what a cart may hold, so that prices times quantities, their sums and VAT stay
// exact in int64 rials (and in a double's 53 bits on the way).
constexpr double kMaxQty = 1e6;
constexpr std::int64_t kMaxRial = 1'000'000'000'000'000; // 10^15

// Member readers that refuse with a 422 on a wrong type.
std::int64_t intMember(const json &body, const char *name, const std::string &text);
std::int64_t optInt(
    const json &body, const char *name, std::int64_t fallback, const std::string &text);
std::optional<std::int64_t> optId(const json &body, const char *name, const std::string &text);
class Db;
// A required id that must name a row `sql` finds (one "?" for the id); refuses otherwise.
std::int64_t requireRow(Db &db, const char *sql, std::optional<std::int64_t> id, const char *name,
    const std::string &missing, const std::string &unknown);
// The same for a body's id member.
std::int64_t existingId(Db &db, const char *sql, const json &body, const char *name,
    const std::string &missing, const std::string &unknown);
// Quantities may come as numbers or as decimal text; *ok only for a finite one above zero and
// up to kMaxQty.
double qtyValue(const json &value, bool *ok);

} // namespace sandbox

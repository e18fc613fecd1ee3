/*
 * Serves the sandbox's sign-in, sign-out and profile routes. Login hands back a fresh random token
 * and stores only its hash. Logout hashes the token taken from the Authorization header the same
 * way, so it can find and revoke that row.
 */
#include "routes.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace sandbox {

namespace {

std::string textMember(const json &body, const char *name)
{
    const auto it = body.find(name);
    // A missing member, or one that is not a string, gives empty text, which login treats like an
    // empty field.
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

[[noreturn]] void askForCode(const std::string &message)
{
    // The reply is a 401 whose body carries two_factor true beside the message.
    throw Refusal(401, json {{"message", message}, {"two_factor", true}});
}

bool useRecoveryCode(Db &db, std::int64_t userId, const std::string &salt, const std::string &code)
{
    // The used = 0 condition makes each recovery code good for one sign-in. A second use changes
    // no row, so changes() is 0 and the code is refused.
    Stmt stmt(db,
        "UPDATE recovery_codes SET used = 1 "
        "WHERE user_id = ? AND code_hash = ? AND used = 0");
    stmt.bind(1, userId).bind(2, sha256Hex(salt + code)).run();
    return db.changes() > 0;
}

Reply login(Ctx &ctx)
{
    const std::string email = lower(trim(textMember(ctx.body, "email")));
    const std::string password = textMember(ctx.body, "password");
    if (email.empty())
        invalid("email", "ایمیل را وارد کنید.");
    if (password.empty())
        invalid("password", "رمز عبور را وارد کنید.");

    Stmt stmt(ctx.db, "SELECT id, salt, password_hash, code_hash FROM users WHERE email = ?");
    stmt.bind(1, email);
    const bool found = stmt.step();
    // An unknown email and a wrong password get the same field and message. Column 1 is the salt,
    // put before the password ahead of hashing.
    if (!found || sha256Hex(stmt.text(1) + password) != stmt.text(2))
        invalid("email", "ایمیل یا رمز عبور درست نیست.");
    const std::int64_t userId = stmt.integer(0);
    const std::string salt = stmt.text(1);
    const std::optional<std::string> codeHash = stmt.optText(3);

    if (codeHash) {
        const std::string code = trim(textMember(ctx.body, "code"));
        if (code.empty())
            askForCode(
                "کد ورود دومرحله‌ای را از برنامهٔ احراز هویت "
                "وارد "
                "کنید.");
        // Because of short-circuiting, a recovery code is tried, and spent, only when the text
        // does not match the stored code hash.
        if (sha256Hex(salt + code) != *codeHash && !useRecoveryCode(ctx.db, userId, salt, code))
            askForCode("کد ورود دومرحله‌ای درست نیست.");
    }

    const std::string token = randomHex(32);
    Stmt insert(ctx.db, "INSERT INTO tokens(hash, user_id, device, created_at) VALUES(?, ?, ?, ?)");
    insert.bind(1, sha256Hex(token))
        .bind(2, userId)
        .bind(3, textMember(ctx.body, "device"))
        .bind(4, isoNow())
        .run();
    return ok({{"token", token}});
}

Reply logout(Ctx &ctx)
{
    Stmt stmt(ctx.db, "UPDATE tokens SET revoked = 1 WHERE hash = ?");
    const std::string header = ctx.req.get_header_value("Authorization");
    // Drops the first seven characters, the length of "Bearer ", and hashes the rest the way login
    // hashed the token. The min keeps substr from throwing on a header shorter than seven
    // characters.
    stmt.bind(1, sha256Hex(trim(header.substr(std::min<size_t>(header.size(), 7))))).run();
    return ok({{"message", "از حساب خارج شدید."}});
}

Reply me(Ctx &ctx)
{
    const User &user = *ctx.user;
    Stmt stmt(ctx.db, "SELECT permissions FROM users WHERE id = ?");
    stmt.bind(1, user.id);
    json permissions = json::array();
    if (stmt.step()) {
        const std::string list = stmt.text(0);
        // Splits the column on commas and skips empty pieces, so "a,,b," gives two permissions.
        // start moves past each comma, and the loop stops once start reaches or passes the end.
        size_t start = 0;
        while (start < list.size()) {
            const size_t comma = list.find(',', start);
            const size_t end = comma == std::string::npos ? list.size() : comma;
            if (end > start)
                permissions.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    return ok({{"user", {{"id", user.id}, {"name", user.name}, {"email", user.email}}},
        {"shop", {{"name", user.shopName}, {"unit", user.unit}}}, {"permissions", permissions}});
}

} // namespace

void authRoutes(Router &router)
{
    router.add("POST", R"(/auth/login)", login, true);
    router.add("POST", R"(/auth/logout)", logout);
    router.add("GET", R"(/me)", me);
}

} // namespace sandbox

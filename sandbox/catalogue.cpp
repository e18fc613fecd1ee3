/*
 * Serves the price list in pages, either whole or only the variants changed since a marker. A
 * marker joins the database's epoch and revision counter, and revOf turns it back into a revision.
 * Each page reads one row more than its size to learn whether another page follows.
 */
#include "routes.h"

namespace sandbox {

namespace {

std::string marker(Db &db)
{
    // For example, epoch "e1" at revision 12 gives "e1-12".
    return db.meta("epoch") + "-" + db.meta("rev", "0");
}

// A marker from this database's life gives its counter; one from before a reset, or a foreign
// one, gives none and the till falls back to a whole reload.
std::optional<std::int64_t> revOf(Db &db, const std::string &since)
{
    // rfind takes the last dash, so an epoch that itself holds dashes still splits correctly.
    const auto dash = since.rfind('-');
    if (dash == std::string::npos || since.substr(0, dash) != db.meta("epoch"))
        return std::nullopt;
    const std::string digits = since.substr(dash + 1);
    // Fifteen digits stay far below the int64 limit, so stoll cannot overflow.
    if (!isDigits(digits) || digits.size() > 15)
        return std::nullopt;
    const std::int64_t rev = std::stoll(digits);
    // A revision ahead of the current counter cannot have come from this database.
    if (rev > std::stoll(db.meta("rev", "0")))
        return std::nullopt;
    return rev;
}

Reply catalogue(Ctx &ctx)
{
    if (!ctx.app.switches.catalogue)
        refuse(404, "فهرست قیمت از این سرویس گرفته نمی‌شود.");
    ctx.need({"pos.view", "pos.create"});
    Db &db = ctx.db;

    const std::int64_t warehouseId
        = warehouseOf(db, ctx.queryId("warehouse_id", "انبار درست نیست."));
    std::int64_t after = 0;
    if (ctx.hasQuery("after")) {
        const std::string text = ctx.query("after");
        if (!isDigits(text) || text.size() > 15)
            invalid("after", "نشانگر صفحه درست نیست.");
        after = std::stoll(text);
    }
    const int pageSize = ctx.app.options.pageSize;

    json data = json::array();
    std::optional<std::int64_t> next;
    std::string asOf = marker(db);
    ItemReader reader(db, warehouseId);

    if (ctx.hasQuery("since")) {
        const auto rev = revOf(db, ctx.query("since"));
        if (!rev)
            return ok({{"as_of", nullptr}, {"data", data}, {"next", nullptr}});
        // The changes include gone variants, each sent with only its id and gone set to true. The
        // whole list skips gone variants.
        Stmt stmt(db, "SELECT id, gone FROM variants WHERE id > ? AND rev > ? ORDER BY id LIMIT ?");
        // The extra row only shows that more rows follow. With a page size of 500, the 501st row
        // ends the loop, and next becomes the 500th row's id, which the caller passes back as
        // after.
        stmt.bind(1, after).bind(2, *rev).bind(3, pageSize + 1);
        int count = 0;
        while (stmt.step()) {
            if (++count > pageSize) {
                next = data.back()["variant_id"].get<std::int64_t>();
                break;
            }
            const std::int64_t id = stmt.integer(0);
            if (stmt.integer(1) != 0)
                data.push_back({{"variant_id", id}, {"gone", true}});
            else
                data.push_back(reader.item(id));
        }
    } else {
        Stmt stmt(db, "SELECT id FROM variants WHERE id > ? AND gone = 0 ORDER BY id LIMIT ?");
        stmt.bind(1, after).bind(2, pageSize + 1);
        int count = 0;
        while (stmt.step()) {
            if (++count > pageSize) {
                next = data.back()["variant_id"].get<std::int64_t>();
                break;
            }
            data.push_back(reader.item(stmt.integer(0)));
        }
    }
    return ok({{"as_of", asOf}, {"data", data}, {"next", next ? json(*next) : json(nullptr)}});
}

} // namespace

void catalogueRoutes(Router &router)
{
    router.add("GET", R"(/pos/catalogue)", catalogue);
}

} // namespace sandbox

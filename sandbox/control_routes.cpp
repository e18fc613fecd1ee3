/*
 * Serves the test control endpoints under /__sandbox. They read and change the fault list, the
 * switches, the request record and the release object kept on the app, and they also revoke
 * tokens, reset the data, edit goods and dump the books from the database. controlRoutes registers
 * every route. Each handler reads ctx.body as JSON and answers through ok, or stops with invalid
 * or refuse. The goods edits take a fresh value from nextRev, so the catalogue's change counter
 * moves just as it does for ordinary stock changes.
 */
#include "routes.h"

namespace sandbox {

namespace {

json switchesJson(const Switches &s)
{
    // refuse_variant is null when no variant is refused; the other switches are always present
    // with their current values.
    return {{"catalogue", s.catalogue}, {"shifts", s.shifts}, {"shift_required", s.shiftRequired},
        {"sale_markup_percent", s.saleMarkupPercent},
        {"refuse_variant", s.refuseVariant ? json(*s.refuseVariant) : json(nullptr)}};
}

Reply status(Ctx &ctx)
{
    // as_of joins the meta epoch and rev with a dash: epoch 3 and rev 41 give "3-41". rev is the
    // counter that nextRev advances on each goods change.
    return ok({{"seed", ctx.db.meta("seed")}, {"switches", switchesJson(ctx.app.switches)},
        {"faults", ctx.app.faults.list()},
        {"as_of", ctx.db.meta("epoch") + "-" + ctx.db.meta("rev")}});
}

Reply addFault(Ctx &ctx)
{
    // faultFromJson checks the whole body first, so a bad body adds nothing and uses up no id.
    const std::int64_t id = ctx.app.faults.add(faultFromJson(ctx.body));
    return ok({{"id", id}});
}

Reply listFaults(Ctx &ctx)
{
    return ok({{"data", ctx.app.faults.list()}});
}

Reply clearFaults(Ctx &ctx)
{
    ctx.app.faults.clear();
    return ok({{"data", json::array()}});
}

Reply revoke(Ctx &ctx)
{
    // A token is matched by its SHA-256 hex digest, which is the form kept in tokens.hash. An
    // email revokes every token of that user. When both are given, the token wins.
    if (ctx.body.contains("token") && ctx.body["token"].is_string()) {
        Stmt stmt(ctx.db, "UPDATE tokens SET revoked = 1 WHERE hash = ?");
        stmt.bind(1, sha256Hex(ctx.body["token"].get<std::string>())).run();
    } else if (ctx.body.contains("email") && ctx.body["email"].is_string()) {
        Stmt stmt(ctx.db,
            "UPDATE tokens SET revoked = 1 WHERE user_id = "
            "(SELECT id FROM users WHERE email = ?)");
        stmt.bind(1, ctx.body["email"].get<std::string>()).run();
    } else {
        invalid("token", "give \"token\" or \"email\"");
    }
    // changes() counts the rows this update touched, so 0 means nothing matched. Tokens that were
    // already revoked and match are counted again.
    return ok({{"revoked", ctx.db.changes()}});
}

Reply switches(Ctx &ctx)
{
    Switches &s = ctx.app.switches;
    // Only keys present in the body change. Each key is checked and written to the switches in
    // turn, before the next key is read.
    const auto flag = [&](const char *name, bool &target) {
        if (!ctx.body.contains(name))
            return;
        if (!ctx.body[name].is_boolean())
            invalid(name, std::string(name) + " must be true or false");
        target = ctx.body[name].get<bool>();
    };
    flag("catalogue", s.catalogue);
    flag("shifts", s.shifts);
    flag("shift_required", s.shiftRequired);
    if (ctx.body.contains("sale_markup_percent")) {
        const json &markup = ctx.body["sale_markup_percent"];
        // The accepted range is above -100 and at most 1000. At -100 the factor (100 + markup) /
        // 100 would be 0 and price every good at nothing.
        if (!markup.is_number() || markup.get<double>() <= -100 || markup.get<double>() > 1000)
            invalid("sale_markup_percent", "sale_markup_percent must be a number above -100");
        s.saleMarkupPercent = markup.get<double>();
    }
    if (ctx.body.contains("refuse_variant")) {
        const json &variant = ctx.body["refuse_variant"];
        if (!variant.is_null() && !variant.is_number_integer())
            invalid("refuse_variant", "refuse_variant must be a variant id or null");
        // null clears the refused variant and an integer sets it; any other value is refused.
        s.refuseVariant = variant.is_null()
            ? std::nullopt
            : std::optional<std::int64_t>(variant.get<std::int64_t>());
    }
    return ok(switchesJson(s));
}

Reply showSwitches(Ctx &ctx)
{
    return ok(switchesJson(ctx.app.switches));
}

Reply reset(Ctx &ctx)
{
    ctx.app.reset();
    // The seed is read after reset, so the reply shows the data that is now in place.
    return ok({{"seed", ctx.db.meta("seed")}});
}

Reply requests(Ctx &ctx)
{
    return ok({{"data", ctx.app.recorder.list()}});
}

Reply clearRequests(Ctx &ctx)
{
    ctx.app.recorder.clear();
    return ok({{"data", json::array()}});
}

// Every invoice with what the till's records leave out: its warehouse, its parent, and each
// line's good and parent line. Tests hold the books against the stock with it.
Reply books(Ctx &ctx)
{
    // Gives invoices in id order, each with its lines. The line query is prepared once and rebound
    // for each invoice.
    Db &db = ctx.db;
    json invoices = json::array();
    Stmt head(db,
        "SELECT id, type, status, warehouse_id, parent_id, total_rial FROM invoices ORDER BY id");
    Stmt lines(db,
        "SELECT id, variant_id, parent_line_id, qty, returned_qty FROM invoice_lines "
        "WHERE invoice_id = ? ORDER BY id");
    // Null foreign keys come out as JSON null rather than 0, so a missing warehouse or parent can
    // be told apart from an id.
    const auto idOrNull = [](const Stmt &stmt, int column) {
        return stmt.isNull(column) ? json(nullptr) : json(stmt.integer(column));
    };
    while (head.step()) {
        json rows = json::array();
        lines.bind(1, head.integer(0));
        while (lines.step())
            rows.push_back({{"id", lines.integer(0)}, {"variant_id", idOrNull(lines, 1)},
                {"parent_line_id", idOrNull(lines, 2)}, {"qty", number(lines.real(3))},
                {"returned_qty", number(lines.real(4))}});
        // The reset leaves the line query ready to run again for the next invoice's id.
        lines.reset();
        invoices.push_back({{"id", head.integer(0)}, {"type", head.text(1)},
            {"status", head.text(2)}, {"warehouse_id", idOrNull(head, 3)},
            {"parent_id", idOrNull(head, 4)}, {"total_rial", head.integer(5)}, {"lines", rows}});
    }
    json payments = json::array();
    Stmt payment(db,
        "SELECT id, direction, method, amount_rial, shift_id, reference FROM payments ORDER BY id");
    while (payment.step())
        payments.push_back({{"id", payment.integer(0)}, {"direction", payment.text(1)},
            {"method", payment.text(2)}, {"amount_rial", payment.integer(3)},
            {"shift_id", idOrNull(payment, 4)},
            {"reference", payment.isNull(5) ? json(nullptr) : json(payment.text(5))}});
    json shifts = json::array();
    Stmt shift(db,
        "SELECT id, opening_cash_rial, counted_cash_rial, difference_rial FROM shifts ORDER BY id");
    while (shift.step())
        shifts.push_back({{"id", shift.integer(0)}, {"opening_cash_rial", shift.integer(1)},
            {"counted_cash_rial", idOrNull(shift, 2)}, {"difference_rial", idOrNull(shift, 3)}});
    return ok({{"data", invoices}, {"payments", payments}, {"shifts", shifts}});
}

// Price, name and stock edits as the shop's back office would make them; each moves the marker.
Reply editVariant(Ctx &ctx)
{
    Db &db = ctx.db;
    const std::int64_t id = ctx.param(0);
    // A good that was removed (gone = 1) counts as missing here, just like an unknown id.
    if (db.scalar("SELECT COUNT(*) FROM variants WHERE id = ? AND gone = 0", id) == 0)
        refuse(404, "no such good");
    if (ctx.body.contains("price_rial")) {
        if (!ctx.body["price_rial"].is_number_integer())
            invalid("price_rial", "price_rial must be an integer");
        Stmt stmt(db, "UPDATE variants SET price_rial = ? WHERE id = ?");
        stmt.bind(1, ctx.body["price_rial"].get<std::int64_t>()).bind(2, id).run();
    }
    if (ctx.body.contains("name")) {
        if (!ctx.body["name"].is_string())
            invalid("name", "name must be text");
        Stmt stmt(db, "UPDATE variants SET name = ? WHERE id = ?");
        stmt.bind(1, ctx.body["name"].get<std::string>()).bind(2, id).run();
    }
    if (ctx.body.contains("stock")) {
        if (!ctx.body["stock"].is_object())
            invalid("stock", "stock maps warehouse ids to quantities");
        // Stock quantities are set, not added: the upsert replaces qty for each warehouse given.
        // moveStock does the opposite and adds its delta to what is stored.
        Stmt stmt(db,
            "INSERT INTO stock(variant_id, warehouse_id, qty) VALUES(?, ?, ?) "
            "ON CONFLICT(variant_id, warehouse_id) DO UPDATE SET qty = excluded.qty");
        for (const auto &[warehouse, qty] : ctx.body["stock"].items()) {
            // Keys of the stock object are text, so each one is parsed as an id. A key that does
            // not parse, or a quantity that is not a number, is refused.
            const auto warehouseId = idFrom(warehouse);
            if (!warehouseId || !qty.is_number())
                invalid("stock", "stock maps warehouse ids to quantities");
            stmt.bind(1, id).bind(2, *warehouseId).bind(3, qty.get<double>()).run();
        }
    }
    // The rev moves even when the body changed nothing, so the good shows up as changed either
    // way.
    Stmt rev(db, "UPDATE variants SET rev = ? WHERE id = ?");
    rev.bind(1, db.nextRev()).bind(2, id).run();
    // The item is read as seen from the warehouse marked default, or from the lowest warehouse id
    // when none is marked.
    ItemReader reader(
        db, db.scalar("SELECT id FROM warehouses ORDER BY is_default DESC, id LIMIT 1"));
    return ok({{"data", reader.item(id)}});
}

Reply removeVariant(Ctx &ctx)
{
    Db &db = ctx.db;
    const std::int64_t id = ctx.param(0);
    if (db.scalar("SELECT COUNT(*) FROM variants WHERE id = ? AND gone = 0", id) == 0)
        refuse(404, "no such good");
    // Removal only marks the good gone with a fresh rev. The row stays for the invoice lines that
    // name it, and the new rev records the change.
    Stmt stmt(db, "UPDATE variants SET gone = 1, rev = ? WHERE id = ?");
    stmt.bind(1, db.nextRev()).bind(2, id).run();
    return ok({{"variant_id", id}, {"gone", true}});
}

Reply setRelease(Ctx &ctx)
{
    // data must be present. null clears the release held on the app, and any other value replaces
    // it as given.
    if (!ctx.body.contains("data"))
        invalid("data", "give \"data\": the release object, or null to serve the file again");
    if (ctx.body["data"].is_null())
        ctx.app.release.reset();
    else
        ctx.app.release = ctx.body["data"];
    return ok({{"data", ctx.app.release ? *ctx.app.release : json(nullptr)}});
}

} // namespace

// Paths are regular expressions; in the variant routes the (\d+) group is the id that ctx.param(0)
// reads.
void controlRoutes(Router &router)
{
    router.add("GET", R"(/__sandbox)", status, true);
    router.add("GET", R"(/__sandbox/faults)", listFaults, true);
    router.add("POST", R"(/__sandbox/faults)", addFault, true);
    router.add("DELETE", R"(/__sandbox/faults)", clearFaults, true);
    router.add("POST", R"(/__sandbox/revoke)", revoke, true);
    router.add("GET", R"(/__sandbox/switches)", showSwitches, true);
    router.add("POST", R"(/__sandbox/switches)", switches, true);
    router.add("POST", R"(/__sandbox/reset)", reset, true);
    router.add("GET", R"(/__sandbox/requests)", requests, true);
    router.add("DELETE", R"(/__sandbox/requests)", clearRequests, true);
    router.add("GET", R"(/__sandbox/books)", books, true);
    router.add("POST", R"(/__sandbox/variants/(\d+))", editVariant, true);
    router.add("DELETE", R"(/__sandbox/variants/(\d+))", removeVariant, true);
    router.add("POST", R"(/__sandbox/release)", setRelease, true);
}

} // namespace sandbox

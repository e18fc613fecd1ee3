/*
 * Serves the till's cash-drawer shift at /pos/shift: reading the open and the last closed shift,
 * opening one and closing it. Each handler first answers 404 when the shifts switch is off, then
 * checks permissions, then works on the shifts table, and every reply is built by shiftJson. A
 * shift is open while its closed_at is null. open refuses while one is, and close finds it through
 * openShiftId. While a shift is open its cash sales are summed live; closing stores that sum with
 * the count and the difference, and shiftJson reads the stored sum from then on.
 */
#include "routes.h"

namespace sandbox {

namespace {

// Cash taken by the till's cash sales in a shift, voided sales left out.
std::int64_t cashSales(Db &db, std::int64_t shiftId)
{
    Stmt stmt(db,
        "SELECT COALESCE(SUM(a.amount_rial), 0) FROM invoices i "
        "JOIN allocations a ON a.invoice_id = i.id "
        "JOIN payments p ON p.id = a.payment_id "
        "WHERE i.shift_id = ? AND i.type = 'sale' AND i.status <> 'void' "
        "AND p.method = 'cash'");
    stmt.bind(1, shiftId);
    // SUM over no rows is null, so COALESCE makes a shift with no cash sales read 0.
    return stmt.step() ? stmt.integer(0) : 0;
}

// Cash that went into the drawer (receive) or out of it (pay) during a shift: sales, payments
// for invoices, refunds of returns and voids. A sale voided with the money kept on account
// leaves its cash where it is.
std::int64_t cashMoved(Db &db, std::int64_t shiftId, const char *direction)
{
    Stmt stmt(db,
        "SELECT COALESCE(SUM(amount_rial), 0) FROM payments "
        "WHERE shift_id = ? AND method = 'cash' AND direction = ?");
    stmt.bind(1, shiftId).bind(2, std::string(direction));
    return stmt.step() ? stmt.integer(0) : 0;
}

// Null when no shift has this id. Expected cash is always recomputed from the payments: opening
// 500000 plus 1200000 received minus 200000 paid gives 1500000. The two counts split the shift's
// sales into kept and voided.
json shiftJson(Db &db, std::int64_t id)
{
    Stmt stmt(db,
        "SELECT opened_at, opening_cash_rial, closed_at, counted_cash_rial, "
        "cash_sales_rial, difference_rial FROM shifts WHERE id = ?");
    stmt.bind(1, id);
    if (!stmt.step())
        return nullptr;
    const bool closed = !stmt.isNull(2);
    const std::int64_t opening = stmt.integer(1);
    // A closed shift reports the cash sales stored when it closed, so later changes to its
    // invoices leave that figure alone; an open one sums them now.
    const std::int64_t cash = closed ? stmt.integer(4) : cashSales(db, id);
    const std::int64_t cashIn = cashMoved(db, id, "receive");
    const std::int64_t cashOut = cashMoved(db, id, "pay");
    const std::int64_t sales = db.scalar(
        "SELECT COUNT(*) FROM invoices WHERE shift_id = ? AND type = 'sale' AND status <> 'void'",
        id);
    const std::int64_t voided = db.scalar(
        "SELECT COUNT(*) FROM invoices WHERE shift_id = ? AND type = 'sale' AND status = 'void'",
        id);
    return {{"id", id}, {"opened_at", stmt.text(0)}, {"opening_cash_rial", opening},
        {"cash_sales_rial", cash}, {"expected_cash_rial", opening + cashIn - cashOut},
        {"sales_count", sales}, {"voided_count", voided},
        {"closed_at", closed ? json(stmt.text(2)) : json(nullptr)},
        {"counted_cash_rial", closed ? json(stmt.integer(3)) : json(nullptr)},
        {"difference_rial", closed ? json(stmt.integer(5)) : json(nullptr)},
        {"cash_in_rial", cashIn}, {"cash_out_rial", cashOut}};
}

void served(Ctx &ctx)
{
    // Runs before the permission check, so with the switch off every caller gets 404, never 403.
    if (!ctx.app.switches.shifts)
        refuse(
            404, "نوبت صندوق در این سرویس نگه داشته نمی‌شود.");
}

std::int64_t amountMember(const json &body, const char *name, const std::string &text)
{
    // Only a JSON integer from 0 to kMaxRial passes. An absent member, 12.5, "100" or -1 gets a
    // 422 under the member's name.
    const auto it = body.find(name);
    // The bound keeps the drawer's sums and differences exact in int64.
    if (it == body.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0
        || it->get<std::int64_t>() > kMaxRial)
        invalid(name, text);
    return it->get<std::int64_t>();
}

Reply current(Ctx &ctx)
{
    served(ctx);
    ctx.need({"pos.view", "pos.create"});
    const auto id = openShiftId(ctx.db);
    // The close read back: a till whose close got no answer tells its own from another's.
    Stmt last(ctx.db, "SELECT id FROM shifts WHERE closed_at IS NOT NULL ORDER BY id DESC LIMIT 1");
    // Null when no shift has closed yet; otherwise it is the closed shift with the highest id.
    const json lastClosed = last.step() ? shiftJson(ctx.db, last.integer(0)) : json(nullptr);
    return ok({{"data", id ? shiftJson(ctx.db, *id) : json(nullptr)},
        {"required", ctx.app.switches.shiftRequired}, {"last_closed", lastClosed}});
}

Reply open(Ctx &ctx)
{
    served(ctx);
    ctx.need({"pos.create"});
    // Only one shift may be open at a time. A second open is refused with 409 before the body is
    // read.
    if (openShiftId(ctx.db))
        refuse(409, "یک نوبت صندوق همین حالا باز است.");
    const std::int64_t opening
        = amountMember(ctx.body, "opening_cash_rial", "موجودی اول نوبت را درست بنویسید.");
    Stmt stmt(ctx.db, "INSERT INTO shifts(opened_at, opening_cash_rial) VALUES(?, ?)");
    stmt.bind(1, isoNow()).bind(2, opening).run();
    // lastId is the row the insert just made.
    return ok({{"data", shiftJson(ctx.db, ctx.db.lastId())}});
}

Reply close(Ctx &ctx)
{
    served(ctx);
    ctx.need({"pos.create"});
    const auto id = openShiftId(ctx.db);
    if (!id)
        refuse(409, "نوبت بازی برای بستن نیست.");
    const std::int64_t counted = amountMember(ctx.body, "counted_cash_rial",
        "مبلغ شمارش‌شده را درست بنویسید.");
    // The open shift's live cash sales and expected cash, read before closed_at is set, become the
    // stored close.
    const json now = shiftJson(ctx.db, *id);
    const std::int64_t expected = now["expected_cash_rial"].get<std::int64_t>();
    Stmt stmt(ctx.db,
        "UPDATE shifts SET closed_at = ?, counted_cash_rial = ?, cash_sales_rial = ?, "
        "difference_rial = ? WHERE id = ?");
    // The difference is counted minus expected: counting 1480000 against an expected 1500000
    // stores -20000, a shortfall.
    stmt.bind(1, isoNow())
        .bind(2, counted)
        .bind(3, now["cash_sales_rial"].get<std::int64_t>())
        .bind(4, counted - expected)
        .bind(5, *id)
        .run();
    return ok({{"data", shiftJson(ctx.db, *id)}});
}

} // namespace

void shiftRoutes(Router &router)
{
    // These routes are added without the open flag, so all three need a bearer token.
    router.add("GET", R"(/pos/shift)", current);
    router.add("POST", R"(/pos/shift/open)", open);
    router.add("POST", R"(/pos/shift/close)", close);
}

} // namespace sandbox

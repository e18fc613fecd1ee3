/*
 * Till endpoints for looking up goods, pricing a cart and recording a sale. ItemReader prepares
 * three statements once and reuses them for each variant. sell validates the request, writes the
 * invoice, lowers stock, records a receipt allocated to that invoice, and stores the reply under
 * client_key for replay. Switches on ctx.app can add a markup to sales, refuse one variant, or
 * require an open shift.
 */
#include "invoices.h"
#include "routes.h"

#include <algorithm>

namespace sandbox {

// The statements are prepared once; item() binds them and resets them, so one reader serves many
// variant ids.
ItemReader::ItemReader(Db &db, std::int64_t warehouseId)
    : m_warehouse(warehouseId)
    , m_variant(db, "SELECT name, sku, unit, price_rial FROM variants WHERE id = ? AND gone = 0")
    , m_codes(db, "SELECT code FROM barcodes WHERE variant_id = ? ORDER BY main DESC, rowid")
    , m_stock(db, "SELECT qty FROM stock WHERE variant_id = ? AND warehouse_id = ?")
{
}

// A missing or removed variant gives null. The first barcode in main-first order becomes
// "barcode", and every code is listed in "barcodes". Stock stays 0 when the warehouse has no stock
// row.
json ItemReader::item(std::int64_t variantId)
{
    m_variant.bind(1, variantId);
    if (!m_variant.step())
        return nullptr;
    json out = {{"variant_id", variantId}, {"name", m_variant.text(0)},
        {"sku", m_variant.isNull(1) ? json(nullptr) : json(m_variant.text(1))},
        {"barcode", nullptr}, {"barcodes", json::array()},
        {"unit", m_variant.isNull(2) ? json(nullptr) : json(m_variant.text(2))},
        {"price_rial", m_variant.integer(3)}, {"stock", 0}};
    // The variant statement is reset before the next call binds it again.
    m_variant.reset();
    m_codes.bind(1, variantId);
    while (m_codes.step()) {
        if (out["barcode"].is_null())
            out["barcode"] = m_codes.text(0);
        out["barcodes"].push_back(m_codes.text(0));
    }
    m_stock.bind(1, variantId).bind(2, m_warehouse);
    if (m_stock.step())
        out["stock"] = number(m_stock.real(0));
    m_stock.reset();
    return out;
}

std::int64_t warehouseOf(Db &db, std::optional<std::int64_t> id)
{
    return requireRow(db, "SELECT 1 FROM warehouses WHERE id = ?", id, "warehouse_id",
        "انبار را انتخاب کنید.", "این انبار پیدا نشد.");
}

// The open shift is the newest one with no closed_at; nullopt when none is open.
std::optional<std::int64_t> openShiftId(Db &db)
{
    Stmt stmt(db, "SELECT id FROM shifts WHERE closed_at IS NULL ORDER BY id DESC LIMIT 1");
    return stmt.step() ? std::optional<std::int64_t>(stmt.integer(0)) : std::nullopt;
}

namespace {

// The most results find returns, across all three lookups.
constexpr int kFindLimit = 50;
// Caps the number of words, and so the number of bound parameters in the name query.
constexpr size_t kFindWords = 16; // more words than any name holds

json options(Db &db, const char *sql)
{
    json out = json::array();
    Stmt stmt(db, sql);
    while (stmt.step())
        out.push_back({{"id", stmt.integer(0)}, {"name", stmt.text(1)},
            {"is_default", stmt.integer(2) != 0}});
    return out;
}

json methods()
{
    json out = json::array();
    for (const char *key : {"cash", "card", "bank_transfer", "pos"})
        out.push_back({{"key", key}, {"label", methodLabel(key)}});
    return out;
}

Reply setup(Ctx &ctx)
{
    const User &user = ctx.need({"pos.view", "pos.create"});
    Db &db = ctx.db;
    // A scalar result of 0 is treated as "none": default_warehouse_id is sent as null then.
    const std::int64_t guestId = db.scalar("SELECT id FROM contacts WHERE kind = 'guest' LIMIT 1");
    const std::int64_t defaultWarehouse
        = db.scalar("SELECT id FROM warehouses ORDER BY is_default DESC, id LIMIT 1");
    // can_sell and discount_allowed both follow pos.create. Sellers get a constant 0 flag, so none
    // is marked default.
    return ok({{"can_sell", user.has("pos.create")},
        {"warehouses", options(db, "SELECT id, name, is_default FROM warehouses ORDER BY id")},
        {"default_warehouse_id", defaultWarehouse ? json(defaultWarehouse) : json(nullptr)},
        {"methods", methods()},
        {"cash_accounts",
            options(
                db, "SELECT id, name, is_default FROM accounts WHERE kind = 'cash' ORDER BY id")},
        {"bank_accounts",
            options(
                db, "SELECT id, name, is_default FROM accounts WHERE kind = 'bank' ORDER BY id")},
        {"terminals", options(db, "SELECT id, name, is_default FROM terminals ORDER BY id")},
        {"discount_allowed", user.has("pos.create")},
        {"guest", {{"id", guestId}, {"name", "مشتری متفرقه"}}},
        {"sellers", options(db, "SELECT id, name, 0 FROM sellers ORDER BY id")},
        {"seller_label", "ویزیتور"}});
}

Reply find(Ctx &ctx)
{
    ctx.need({"pos.view", "pos.create"});
    const std::int64_t warehouse
        = warehouseOf(ctx.db, ctx.queryId("warehouse_id", "انبار درست نیست."));
    const std::string q = trim(ctx.query("q"));
    json data = json::array();
    if (q.empty())
        return ok({{"data", data}});

    // Exact codes first (barcode, then SKU), then names that hold the text.
    std::vector<std::int64_t> ids;
    // Collects ids until 50 are held, skipping any already found. Exact barcode and SKU matches
    // therefore keep the front positions.
    const auto addAll = [&](Stmt &stmt) {
        while (stmt.step() && ids.size() < static_cast<size_t>(kFindLimit)) {
            const auto id = stmt.integer(0);
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
        stmt.reset();
    };
    Stmt byCode(ctx.db,
        "SELECT b.variant_id FROM barcodes b JOIN variants v ON v.id = b.variant_id "
        "WHERE b.code = ? AND v.gone = 0 ORDER BY b.variant_id");
    byCode.bind(1, q);
    addAll(byCode);
    Stmt bySku(ctx.db, "SELECT id FROM variants WHERE sku = ? COLLATE NOCASE AND gone = 0");
    bySku.bind(1, q);
    addAll(bySku);
    // A name matches when it holds every word of the text, in any order, as the till's own
    // search does; a SKU still matches by its start.
    std::vector<std::string> words;
    // Splits on whitespace: "red  shirt" gives ["red", "shirt"]. q is trimmed and non-empty here,
    // so there is at least one word.
    for (size_t at = 0; at < q.size() && words.size() < kFindWords;) {
        const auto start = q.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos)
            break;
        const auto end = std::min(q.find_first_of(" \t\r\n", start), q.size());
        words.push_back(q.substr(start, end - start));
        at = end;
    }
    // With two words this builds "... ((instr(name, ?3) > 0 AND instr(name, ?4) > 0) OR sku LIKE
    // ?1 || '%') ORDER BY id LIMIT ?2"; ?1 is the whole text, ?2 the limit, and the words start at
    // ?3.
    std::string sql = "SELECT id FROM variants WHERE gone = 0 AND ((";
    for (size_t i = 0; i < words.size(); ++i)
        sql += (i ? " AND " : "") + ("instr(name, ?" + std::to_string(i + 3) + ") > 0");
    sql += ") OR sku LIKE ?1 || '%') ORDER BY id LIMIT ?2";
    Stmt byName(ctx.db, sql.c_str());
    byName.bind(1, q).bind(2, kFindLimit);
    for (size_t i = 0; i < words.size(); ++i)
        byName.bind(static_cast<int>(i + 3), words[i]);
    addAll(byName);

    ItemReader reader(ctx.db, warehouse);
    for (auto id : ids)
        data.push_back(reader.item(id));
    return ok({{"data", data}});
}

// The cart's discount is sent under the key "extra_rial".
json quoteJson(const Priced &priced)
{
    json lines = json::array();
    for (const auto &l : priced.lines)
        lines.push_back({{"variant_id", l.variantId}, {"qty", number(l.qty)},
            {"unit_price_rial", l.unitPriceRial}, {"total_rial", l.totalRial}});
    return {{"subtotal_rial", priced.subtotalRial}, {"extra_rial", priced.discountRial},
        {"vat_rial", priced.vatRial}, {"total_rial", priced.totalRial}, {"lines", lines}};
}

// A user without pos.create gets 403 if either discount field is present and not null.
void checkDiscountAllowed(const User &user, const json &body)
{
    if (user.has("pos.create"))
        return;
    for (const char *name : {"discount_percent", "discount_rial"})
        if (body.contains(name) && !body[name].is_null())
            refuse(403, "شما اجازهٔ تخفیف دادن ندارید.");
}

// The warehouse is checked even though pricing does not use it. The quote passes no markup, so its
// totals can differ from a sale while saleMarkupPercent is set.
Reply quote(Ctx &ctx)
{
    const User &user = ctx.need({"pos.view", "pos.create"});
    warehouseOf(ctx.db, optId(ctx.body, "warehouse_id", "انبار درست نیست."));
    checkDiscountAllowed(user, ctx.body);
    return ok(quoteJson(priceCart(ctx.db, ctx.body)));
}

Reply sell(Ctx &ctx)
{
    ctx.need({"pos.create"});
    Db &db = ctx.db;
    const json &body = ctx.body;

    // The key must be a string that is not blank after trimming; it is stored untrimmed, as sent.
    const auto keyIt = body.find("client_key");
    if (keyIt == body.end() || !keyIt->is_string() || trim(keyIt->get<std::string>()).empty())
        invalid("client_key", "کلید فروش لازم است.");
    const std::string key = keyIt->get<std::string>();
    if (auto stored = storedReply(db, "sale", key, ctx.user->id))
        return Reply {stored->first, stored->second, "application/json"};

    const std::int64_t warehouse = warehouseOf(db, optId(body, "warehouse_id", "انبار درست نیست."));
    Priced priced = priceCart(db, body, ctx.app.switches.saleMarkupPercent);
    // One line with the refused variant rejects the whole sale with 422.
    if (const auto refused = ctx.app.switches.refuseVariant) {
        for (const auto &line : priced.lines)
            if (line.variantId == *refused)
                refuse(422, "«" + line.name + "» دیگر فروخته نمی‌شود.");
    }

    // A method that is not a string is treated as empty and then rejected below.
    const std::string method = body.value("method", json("")).is_string()
        ? body.value("method", std::string())
        : std::string();
    std::optional<std::int64_t> accountId, terminalId;
    if (method == "cash") {
        accountId = existingId(db, "SELECT 1 FROM accounts WHERE id = ? AND kind = 'cash'", body,
            "account_id", "صندوق دریافت پول را انتخاب کنید.", "این صندوق پیدا نشد.");
    } else if (method == "card" || method == "bank_transfer") {
        accountId = existingId(db, "SELECT 1 FROM accounts WHERE id = ? AND kind = 'bank'", body,
            "account_id", "حساب بانکی را انتخاب کنید.", "این حساب بانکی پیدا نشد.");
    } else if (method == "pos") {
        terminalId = existingId(db, "SELECT 1 FROM terminals WHERE id = ?", body, "terminal_id",
            "کارتخوان را انتخاب کنید.", "این کارتخوان پیدا نشد.");
    } else {
        invalid("method", "روش پرداخت را انتخاب کنید.");
    }

    std::optional<std::int64_t> contactId;
    // Choosing the guest contact is the same as choosing no contact.
    if (body.contains("contact_id") && !body["contact_id"].is_null()) {
        contactId = existingId(db, "SELECT 1 FROM contacts WHERE id = ?", body, "contact_id",
            "مشتری را انتخاب کنید.", "این مشتری پیدا نشد.");
        if (*contactId == db.scalar("SELECT id FROM contacts WHERE kind = 'guest' LIMIT 1"))
            contactId.reset(); // the guest is the walk-in customer
    }
    std::optional<std::int64_t> sellerId;
    if (body.contains("seller_visitor_id") && !body["seller_visitor_id"].is_null())
        sellerId = existingId(db, "SELECT 1 FROM sellers WHERE id = ?", body, "seller_visitor_id",
            "ویزیتور را انتخاب کنید.", "این ویزیتور پیدا نشد.");

    // An open shift is attached when there is one; it is required only when the shiftRequired
    // switch is on.
    const auto shift = openShiftId(db);
    if (ctx.app.switches.shiftRequired && !shift)
        refuse(409,
            "این فروشگاه فقط با نوبت باز می‌فروشد. اول نوبت "
            "صندوق "
            "را "
            "باز "
            "کنید.");

    NewInvoice in;
    in.type = "sale";
    in.status = "unpaid";
    in.date = jalaliToday();
    in.contactId = contactId;
    in.warehouseId = warehouse;
    in.shiftId = shift;
    in.sellerId = sellerId;
    in.method = method;
    // The order of steps: insert the invoice as unpaid, refresh its status, lower stock, then
    // record the receipt.
    const std::int64_t invoiceId = insertInvoice(db, in, priced);
    refreshStatus(db, invoiceId);
    for (const auto &line : priced.lines)
        moveStock(db, line.variantId, warehouse, -line.qty);
    // A sale with a zero total records no payment; otherwise the whole total is received and
    // allocated to this invoice.
    if (priced.totalRial > 0) {
        NewPayment pay;
        pay.direction = "receive";
        pay.contactId = contactId;
        pay.method = method;
        pay.accountId = accountId;
        pay.terminalId = terminalId;
        pay.amountRial = priced.totalRial;
        pay.date = in.date;
        insertPayment(db, pay, {{invoiceId, priced.totalRial}});
    }

    const json summary = summaryJson(db, invoiceId);
    const json reply = {{"invoice", summary},
        {"message", "فاکتور " + faDigits(summary["number"].get<std::string>()) + " ثبت شد."}};
    // Stored so that a retry with the same key returns this reply instead of selling twice.
    storeReply(db, "sale", key, ctx.user->id, 200, reply.dump());
    return ok(reply);
}

Reply customers(Ctx &ctx)
{
    ctx.need({"pos.view", "pos.create"});
    const std::string q = trim(ctx.query("q"));
    // Only contacts of kind customer; empty text lists everyone. At most 30 rows, sorted by name.
    Stmt stmt(ctx.db,
        "SELECT id, name, mobile FROM contacts WHERE kind = 'customer' AND "
        "(?1 = '' OR instr(name, ?1) > 0 OR mobile LIKE '%' || ?1 || '%') "
        "ORDER BY name LIMIT 30");
    stmt.bind(1, q);
    json data = json::array();
    while (stmt.step())
        data.push_back({{"id", stmt.integer(0)}, {"name", stmt.text(1)},
            {"mobile", stmt.isNull(2) ? json(nullptr) : json(stmt.text(2))}});
    return ok({{"data", data}});
}

} // namespace

void posRoutes(Router &router)
{
    router.add("GET", R"(/pos/setup)", setup);
    router.add("GET", R"(/pos/find)", find);
    router.add("POST", R"(/pos/quote)", quote);
    router.add("POST", R"(/pos/sales)", sell);
    router.add("GET", R"(/pos/customers)", customers);
}

} // namespace sandbox

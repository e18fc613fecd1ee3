/*
 * Serves the invoice list, an invoice's detail and PDF, and the till's void and return of a sale,
 * and holds the pricing, numbering, payment and stock helpers those routes share. A sale is priced
 * by priceCart and settle, stored by insertInvoice and paid by insertPayment. insertPayment
 * spreads each payment over invoices through allocations and refreshes their status. A void puts
 * the unreturned stock back and releases the receipts. A return writes a sale_return invoice whose
 * lines point at the sold lines and raise their returned_qty, and every goods move goes through
 * moveStock, which also advances the catalogue's rev.
 */
#include "invoices.h"

#include "routes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace sandbox {

namespace {
// Invoices per list page. listInvoices fetches one row more to tell whether a next page exists.
constexpr int kInvoicePage = 20;
// Quantities are real numbers, so "left" and "returned" comparisons allow this much for rounding.
constexpr double kQtyEpsilon = 1e-9;

// Any status other than paid, partial and void gets the unpaid label, unpaid itself included.
std::string statusLabel(const std::string &status)
{
    if (status == "paid")
        return "پرداخت‌شده";
    if (status == "partial")
        return "بخشی پرداخت‌شده";
    if (status == "void")
        return "باطل‌شده";
    return "پرداخت‌نشده";
}

struct Head
{
    std::int64_t id = 0;
    std::string number;
    std::string type;
    std::string status;
    std::string date;
    std::optional<std::int64_t> contactId;
    std::optional<std::string> contact;
    std::optional<std::int64_t> warehouseId;
    std::int64_t subtotal = 0, discount = 0, vat = 0, shipping = 0, total = 0, paid = 0;
    std::optional<std::string> notes;
};

std::optional<Head> loadHead(Db &db, std::int64_t id)
{
    // The contact comes through a LEFT JOIN, so an invoice with no contact, or one pointing at a
    // missing row, still loads with a null name.
    Stmt stmt(db,
        "SELECT i.id, i.number, i.type, i.status, i.date, i.contact_id, c.name, "
        "i.warehouse_id, i.subtotal_rial, i.discount_rial, i.vat_rial, i.shipping_rial, "
        "i.total_rial, i.paid_rial, i.notes "
        "FROM invoices i LEFT JOIN contacts c ON c.id = i.contact_id WHERE i.id = ?");
    stmt.bind(1, id);
    if (!stmt.step())
        return std::nullopt;
    Head h;
    h.id = stmt.integer(0);
    h.number = stmt.text(1);
    h.type = stmt.text(2);
    h.status = stmt.text(3);
    h.date = stmt.text(4);
    h.contactId = stmt.optInteger(5);
    h.contact = stmt.optText(6);
    h.warehouseId = stmt.optInteger(7);
    h.subtotal = stmt.integer(8);
    h.discount = stmt.integer(9);
    h.vat = stmt.integer(10);
    h.shipping = stmt.integer(11);
    h.total = stmt.integer(12);
    h.paid = stmt.integer(13);
    h.notes = stmt.optText(14);
    return h;
}

Head needHead(Db &db, std::int64_t id)
{
    auto head = loadHead(db, id);
    // Refuses with 404 when no invoice has this id, so callers can use the result without
    // checking.
    if (!head)
        refuse(404, "این فاکتور پیدا نشد.");
    return *head;
}

json optJson(const std::optional<std::string> &v)
{
    return v ? json(*v) : json(nullptr);
}

json optJson(const std::optional<std::int64_t> &v)
{
    return v ? json(*v) : json(nullptr);
}

json summaryOf(const Head &h)
{
    // A void invoice owes nothing. Otherwise the remainder never goes below 0: a total of 1,000
    // with 1,200 paid gives 0.
    const std::int64_t remaining
        = h.status == "void" ? 0 : std::max<std::int64_t>(0, h.total - h.paid);
    return json {{"id", h.id}, {"number", h.number}, {"type", h.type},
        {"type_label", typeLabel(h.type)}, {"status", h.status},
        {"status_label", statusLabel(h.status)}, {"date", h.date},
        {"contact_id", optJson(h.contactId)}, {"contact", optJson(h.contact)},
        {"external_ref", nullptr}, {"total_rial", h.total}, {"paid_rial", h.paid},
        {"remaining_rial", remaining}};
}

struct LineRow
{
    std::int64_t id = 0;
    std::optional<std::int64_t> variantId;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> unit;
    double qty = 0, returned = 0;
    std::int64_t unitPrice = 0, discount = 0, vat = 0, total = 0;
};

std::vector<LineRow> loadLines(Db &db, std::int64_t invoiceId)
{
    Stmt stmt(db,
        "SELECT id, variant_id, name, description, unit, qty, returned_qty, "
        "unit_price_rial, discount_rial, vat_rial, total_rial "
        "FROM invoice_lines WHERE invoice_id = ? ORDER BY id");
    stmt.bind(1, invoiceId);
    std::vector<LineRow> lines;
    while (stmt.step()) {
        LineRow l;
        l.id = stmt.integer(0);
        l.variantId = stmt.optInteger(1);
        l.name = stmt.text(2);
        l.description = stmt.optText(3);
        l.unit = stmt.optText(4);
        l.qty = stmt.real(5);
        l.returned = stmt.real(6);
        l.unitPrice = stmt.integer(7);
        l.discount = stmt.integer(8);
        l.vat = stmt.integer(9);
        l.total = stmt.integer(10);
        lines.push_back(l);
    }
    return lines;
}

bool returnable(const Head &h)
{
    // Only a sale that is not yet void may take returns; returns and purchases never can.
    return h.type == "sale" && h.status != "void";
}

json accountsJson(Db &db)
{
    json out = json::array();
    // ORDER BY kind = 'bank' puts non-bank accounts first, since false sorts as 0, and then orders
    // by id.
    Stmt stmt(db, "SELECT id, name, is_default, kind FROM accounts ORDER BY kind = 'bank', id");
    bool defaultTaken = false;
    while (stmt.step()) {
        // Only the first cash account marked default is shown as default, so at most one is. A
        // bank account marked default is never shown as default.
        const bool isDefault = stmt.integer(2) != 0 && stmt.text(3) == "cash" && !defaultTaken;
        defaultTaken = defaultTaken || isDefault;
        out.push_back({{"id", stmt.integer(0)}, {"name", stmt.text(1)}, {"is_default", isDefault}});
    }
    return out;
}

json paymentsOf(Db &db, std::int64_t invoiceId)
{
    json out = json::array();
    // The amount comes from the allocation, not the payment, so a payment split over several
    // invoices shows only this invoice's share.
    Stmt stmt(db,
        "SELECT p.account_id, p.terminal_id, a.amount_rial, p.date, p.method "
        "FROM allocations a JOIN payments p ON p.id = a.payment_id "
        "WHERE a.invoice_id = ? ORDER BY p.id");
    stmt.bind(1, invoiceId);
    while (stmt.step()) {
        out.push_back({{"account", accountName(db, stmt.optInteger(0), stmt.optInteger(1))},
            {"amount_rial", stmt.integer(2)}, {"date", stmt.text(3)},
            {"method", methodLabel(stmt.text(4))}});
    }
    return out;
}

// Money paid back for a sale: the refunds of its returns, and what its void gave back.
json refundsOf(Db &db, const Head &h)
{
    json out = json::array();
    const auto add = [&](Stmt &stmt) {
        while (stmt.step()) {
            out.push_back({{"account", accountName(db, stmt.optInteger(0), stmt.optInteger(1))},
                {"amount_rial", stmt.integer(2)}, {"date", stmt.text(3)},
                {"method", methodLabel(stmt.text(4))}});
        }
    };
    // The refunds of returns are pay payments allocated to any return invoice whose parent is this
    // sale.
    Stmt returns(db,
        "SELECT p.account_id, p.terminal_id, a.amount_rial, p.date, p.method "
        "FROM invoices r JOIN allocations a ON a.invoice_id = r.id "
        "JOIN payments p ON p.id = a.payment_id "
        "WHERE r.parent_id = ? AND p.direction = 'pay' ORDER BY p.id");
    returns.bind(1, h.id);
    add(returns);
    // A void's refunds carry no allocation, so they are found by contact and by the reference that
    // releaseReceipts writes. IS lets a walk-in sale's null contact match a null contact_id.
    Stmt voided(db,
        "SELECT account_id, terminal_id, amount_rial, date, method FROM payments "
        "WHERE direction = 'pay' AND contact_id IS ? AND reference = ? ORDER BY id");
    voided.bind(1, h.contactId).bind(2, "ابطال فاکتور " + faDigits(h.number));
    add(voided);
    return out;
}

json voidHandling(const Head &h)
{
    json out = json::array();
    // No options are given when nothing was paid. Keeping money on account also needs a contact to
    // hold it.
    if (h.paid <= 0)
        return out;
    out.push_back({{"key", "refund"}, {"label", "پول به مشتری پس داده شد"}});
    if (h.contactId)
        out.push_back({{"key", "keep_on_account"}, {"label", "پول در حساب مشتری بماند"}});
    return out;
}

std::string defaultOf(Db &db, const char *kind)
{
    // Returns the id as text, or an empty string when no account of this kind exists. An account
    // marked default wins, then the lowest id.
    Stmt stmt(db, "SELECT id FROM accounts WHERE kind = ? ORDER BY is_default DESC, id LIMIT 1");
    stmt.bind(1, kind);
    return stmt.step() ? std::to_string(stmt.integer(0)) : std::string();
}

} // namespace

std::string typeLabel(const std::string &type)
{
    if (type == "sale")
        return "فاکتور فروش";
    if (type == "sale_return")
        return "برگشت از فروش";
    if (type == "purchase")
        return "فاکتور خرید";
    if (type == "purchase_return")
        return "برگشت از خرید";
    return type;
}

std::string methodLabel(const std::string &method)
{
    if (method == "cash")
        return "نقدی";
    if (method == "card")
        return "کارت به کارت";
    if (method == "bank_transfer")
        return "حوالهٔ بانکی";
    if (method == "pos")
        return "کارتخوان";
    if (method == "cheque")
        return "چک";
    return method;
}

std::string accountName(
    Db &db, std::optional<std::int64_t> accountId, std::optional<std::int64_t> terminalId)
{
    // A terminal's name is preferred over the account's. An id with no matching row falls through
    // to the next check, and when neither matches the name is empty.
    if (terminalId) {
        Stmt stmt(db, "SELECT name FROM terminals WHERE id = ?");
        stmt.bind(1, *terminalId);
        if (stmt.step())
            return stmt.text(0);
    }
    if (accountId) {
        Stmt stmt(db, "SELECT name FROM accounts WHERE id = ?");
        stmt.bind(1, *accountId);
        if (stmt.step())
            return stmt.text(0);
    }
    return {};
}

Priced priceCart(Db &db, const json &body, double markupPercent)
{
    const auto lines = body.find("lines");
    // The cart must be a non-empty array of lines.
    if (lines == body.end() || !lines->is_array() || lines->empty())
        invalid("lines", "سبد خرید خالی است.");

    Priced priced;
    Stmt variant(db, "SELECT name, unit, price_rial FROM variants WHERE id = ? AND gone = 0");
    for (const auto &line : *lines) {
        const auto variantId = line.is_object() && line.contains("variant_id")
            ? idFrom(line["variant_id"])
            : std::nullopt;
        if (!variantId)
            invalid("lines", "هر ردیف سبد باید شمارهٔ کالا داشته باشد.");
        bool ok = false;
        // qtyValue reports through ok whether the quantity is usable. A line with no qty stays not
        // ok and is refused.
        const double qty = line.contains("qty") ? qtyValue(line["qty"], &ok) : 0;
        if (!ok)
            invalid("lines",
                "تعداد هر کالا باید بیشتر از صفر و حداکثر " + faNumber(kMaxQty) + " باشد.");
        const std::int64_t id = *variantId;
        // The variant query is prepared once and rebound for each line. A removed good (gone = 1)
        // is not found.
        variant.bind(1, id);
        if (!variant.step())
            invalid("lines", "کالای " + faDigits(std::to_string(id)) + " پیدا نشد.");
        PricedLine p;
        p.variantId = id;
        p.name = variant.text(0);
        p.unit = variant.optText(1);
        p.qty = qty;
        p.unitPriceRial = variant.integer(2);
        // A markup scales each unit price before the quantity applies: 10,000 rials at 10 percent
        // becomes roundRial(11,000.0) = 11,000.
        if (markupPercent != 0)
            p.unitPriceRial
                = roundRial(static_cast<double>(p.unitPriceRial) * (100.0 + markupPercent) / 100.0);
        variant.reset();
        const double gross = static_cast<double>(p.unitPriceRial) * qty;
        // Each line's gross must fit in what kMaxRial leaves after the lines before it, so the
        // subtotal stays within kMaxRial. The negated test also refuses NaN.
        if (!(gross >= 0 && gross <= static_cast<double>(kMaxRial - priced.subtotalRial)))
            invalid("lines", "مبلغ این سبد بیش از اندازه است.");
        p.grossRial = roundRial(gross);
        priced.subtotalRial += p.grossRial;
        priced.lines.push_back(p);
    }

    std::int64_t discount = 0;
    const auto percent = body.find("discount_percent");
    const auto rial = body.find("discount_rial");
    // A percent discount takes precedence. A rial discount is read only when no usable percent key
    // is present.
    if (percent != body.end() && !percent->is_null()) {
        if (!percent->is_number() || percent->get<double>() < 0 || percent->get<double>() > 100)
            invalid("discount_percent", "درصد تخفیف باید بین ۰ تا ۱۰۰ باشد.");
        discount
            = roundRial(static_cast<double>(priced.subtotalRial) * percent->get<double>() / 100.0);
    } else if (rial != body.end() && !rial->is_null()) {
        if (!rial->is_number() || !(rial->get<double>() >= 0)
            || rial->get<double>() > static_cast<double>(kMaxRial))
            invalid("discount_rial", "مبلغ تخفیف درست نیست.");
        // A fractional rial discount is cut toward zero.
        discount = static_cast<std::int64_t>(rial->get<double>());
    }
    // The discount is capped at the subtotal before it is spread over the lines.
    settle(priced, std::min(discount, priced.subtotalRial));
    return priced;
}

void settle(Priced &priced, std::int64_t discountRial)
{
    priced.discountRial = discountRial;
    priced.vatRial = 0;
    priced.totalRial = 0;
    std::int64_t left = discountRial;
    for (size_t i = 0; i < priced.lines.size(); ++i) {
        auto &line = priced.lines[i];
        // The last line takes whatever the others left, so the line discounts add up to exactly
        // the total discount. For 100 rials over gross 300 and 700 (subtotal 1,000), the first
        // line gets 100 * 300 / 1,000 = 30 and the last gets 70.
        if (i + 1 == priced.lines.size()) {
            line.discountRial = left;
        } else {
            // Two rial amounts multiplied can pass int64 before the division brings them back.
            line.discountRial = priced.subtotalRial > 0
                ? static_cast<std::int64_t>(
                    static_cast<__int128>(discountRial) * line.grossRial / priced.subtotalRial)
                : 0;
            left -= line.discountRial;
        }
        // VAT is worked out on each line after its discount, and the invoice's VAT and total are
        // the sums of the lines' figures.
        line.vatRial = roundRial(
            static_cast<double>(line.grossRial - line.discountRial) * kVatPercent / 100.0);
        line.totalRial = line.grossRial - line.discountRial + line.vatRial;
        priced.vatRial += line.vatRial;
        priced.totalRial += line.totalRial;
    }
}

std::string nextNumber(Db &db, const std::string &series)
{
    // Each series starts from its own number, and any other series starts at 1. The counter lives
    // in meta as seq.<series>: the first sale gets 1001 and leaves 1002 stored.
    static const std::map<std::string, std::int64_t> first = {{"sale", 1001}, {"sale_return", 5001},
        {"purchase", 7001}, {"purchase_return", 8001}, {"payment", 301}};
    const std::string key = "seq." + series;
    const auto it = first.find(series);
    std::int64_t next
        = std::stoll(db.meta(key, std::to_string(it == first.end() ? 1 : it->second)));
    db.setMeta(key, std::to_string(next + 1));
    return std::to_string(next);
}

std::int64_t insertInvoice(Db &db, const NewInvoice &in, const Priced &priced)
{
    Stmt head(db,
        "INSERT INTO invoices(number, type, status, date, contact_id, warehouse_id, "
        "parent_id, shift_id, seller_id, method, subtotal_rial, discount_rial, vat_rial, "
        "total_rial, paid_rial, notes, created_at) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The number is drawn from the series named by the invoice's type.
    head.bind(1, nextNumber(db, in.type))
        .bind(2, in.type)
        .bind(3, in.status)
        .bind(4, in.date)
        .bind(5, in.contactId)
        .bind(6, in.warehouseId)
        .bind(7, in.parentId)
        .bind(8, in.shiftId)
        .bind(9, in.sellerId)
        .bind(10, in.method)
        .bind(11, priced.subtotalRial)
        .bind(12, priced.discountRial)
        .bind(13, priced.vatRial)
        .bind(14, priced.totalRial)
        .bind(15, in.paidRial)
        .bind(16, in.notes)
        .bind(17, isoNow())
        .run();
    // lastId is read straight after the head insert, before any line insert moves it on.
    const std::int64_t id = db.lastId();
    Stmt line(db,
        "INSERT INTO invoice_lines(invoice_id, variant_id, parent_line_id, name, unit, "
        "qty, unit_price_rial, discount_rial, vat_rial, total_rial) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto &l : priced.lines) {
        // The line statement is reused; each run ends with a reset, ready for the next line's
        // bindings.
        line.bind(1, id)
            .bind(2, l.variantId)
            .bind(3, l.parentLineId)
            .bind(4, l.name)
            .bind(5, l.unit)
            .bind(6, l.qty)
            .bind(7, l.unitPriceRial)
            .bind(8, l.discountRial)
            .bind(9, l.vatRial)
            .bind(10, l.totalRial)
            .run();
    }
    return id;
}

void refreshStatus(Db &db, std::int64_t invoiceId)
{
    // A void invoice stays void. Otherwise payment decides, and an invoice with a total of 0
    // counts as paid.
    Stmt stmt(db,
        "UPDATE invoices SET status = CASE "
        "WHEN status = 'void' THEN 'void' "
        "WHEN paid_rial >= total_rial THEN 'paid' "
        "WHEN paid_rial > 0 THEN 'partial' ELSE 'unpaid' END WHERE id = ?");
    stmt.bind(1, invoiceId).run();
}

std::int64_t insertPayment(Db &db, const NewPayment &p,
    const std::vector<std::pair<std::int64_t, std::int64_t>> &allocations)
{
    Stmt stmt(db,
        "INSERT INTO payments(number, direction, contact_id, method, account_id, "
        "terminal_id, amount_rial, on_account_rial, date, reference, cheque_due_date, "
        "cheque_sayadi, cheque_bank, checkbook_id, shift_id) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    stmt.bind(1, nextNumber(db, "payment"))
        .bind(2, p.direction)
        .bind(3, p.contactId)
        .bind(4, p.method)
        .bind(5, p.accountId)
        .bind(6, p.terminalId)
        .bind(7, p.amountRial)
        .bind(8, p.onAccountRial)
        .bind(9, p.date)
        .bind(10, p.reference)
        .bind(11, p.chequeDueDate)
        .bind(12, p.chequeSayadi)
        .bind(13, p.chequeBank)
        .bind(14, p.checkbookId)
        .bind(15, openShiftId(db)) // the drawer's cash moves with the shift it moved in
        .run();
    const std::int64_t id = db.lastId();
    Stmt allocate(
        db, "INSERT INTO allocations(payment_id, invoice_id, amount_rial) VALUES(?, ?, ?)");
    Stmt paid(db, "UPDATE invoices SET paid_rial = paid_rial + ? WHERE id = ?");
    // Each allocation records the split and raises the invoice's paid_rial, and only then is the
    // invoice's status worked out again.
    for (const auto &[invoiceId, amount] : allocations) {
        allocate.bind(1, id).bind(2, invoiceId).bind(3, amount).run();
        paid.bind(1, amount).bind(2, invoiceId).run();
        refreshStatus(db, invoiceId);
    }
    // Money beyond the allocations goes to the contact's balance. Without a contact it is recorded
    // on the payment only.
    if (p.onAccountRial > 0 && p.contactId) {
        Stmt balance(db, "UPDATE contacts SET balance_rial = balance_rial + ? WHERE id = ?");
        balance.bind(1, p.onAccountRial).bind(2, *p.contactId).run();
    }
    return id;
}

void moveStock(Db &db, std::int64_t variantId, std::int64_t warehouseId, double delta)
{
    // delta adds to the stored quantity and creates the row on the first move; a negative delta
    // lowers it.
    Stmt stmt(db,
        "INSERT INTO stock(variant_id, warehouse_id, qty) VALUES(?, ?, ?) "
        "ON CONFLICT(variant_id, warehouse_id) DO UPDATE SET qty = qty + excluded.qty");
    stmt.bind(1, variantId).bind(2, warehouseId).bind(3, delta).run();
    Stmt rev(db, "UPDATE variants SET rev = ? WHERE id = ?");
    // Every stock move gives the good a fresh rev, so the catalogue's change counter sees it.
    rev.bind(1, db.nextRev()).bind(2, variantId).run();
}

std::optional<std::pair<int, std::string>> storedReply(
    Db &db, const std::string &scope, const std::string &key, std::int64_t userId)
{
    // Looks up the reply kept for a request key within its scope; no row means the key is new.
    Stmt stmt(db, "SELECT status, body, user_id FROM replies WHERE scope = ? AND key = ?");
    stmt.bind(1, scope).bind(2, key);
    if (!stmt.step())
        return std::nullopt;
    // A reply kept before keys had owners is anyone's, as it was.
    if (!stmt.isNull(2) && stmt.integer(2) != userId)
        refuse(409, "این کلید درخواست را کاربر دیگری به کار برده است؛ با کلید تازه بفرستید.");
    return std::make_pair(static_cast<int>(stmt.integer(0)), stmt.text(1));
}

void storeReply(Db &db, const std::string &scope, const std::string &key, std::int64_t userId,
    int status, const std::string &body)
{
    // scope and key together form the primary key, so storing the same key twice in one scope
    // fails.
    Stmt stmt(db, "INSERT INTO replies(scope, key, status, body, user_id) VALUES(?, ?, ?, ?, ?)");
    stmt.bind(1, scope).bind(2, key).bind(3, status).bind(4, body).bind(5, userId).run();
}

json summaryJson(Db &db, std::int64_t invoiceId)
{
    return summaryOf(needHead(db, invoiceId));
}

json detailJson(Db &db, std::int64_t invoiceId)
{
    const Head h = needHead(db, invoiceId);
    json out = summaryOf(h);
    out["due_date"] = nullptr;
    out["notes"] = optJson(h.notes);

    const auto lines = loadLines(db, invoiceId);
    json linesJson = json::array();
    bool anyReturnable = false, anyReturned = false;
    for (const auto &l : lines) {
        // Only a returnable sale shows a returnable quantity: what was sold less what has come
        // back, never below 0.
        const double left = returnable(h) ? std::max(0.0, l.qty - l.returned) : 0.0;
        anyReturnable = anyReturnable || left > kQtyEpsilon;
        anyReturned = anyReturned || l.returned > kQtyEpsilon;
        linesJson.push_back({{"line_id", l.id}, {"returnable_qty", number(left)}, {"name", l.name},
            {"description", optJson(l.description)}, {"unit", optJson(l.unit)},
            {"qty", number(l.qty)}, {"returned_qty", number(l.returned)},
            {"unit_price_rial", l.unitPrice}, {"discount_rial", l.discount}, {"vat_rial", l.vat},
            {"total_rial", l.total}});
    }
    out["lines"] = linesJson;
    out["totals"] = {{"subtotal_rial", h.subtotal}, {"discount_rial", h.discount},
        {"vat_rial", h.vat}, {"shipping_rial", h.shipping}};

    const bool sale = h.type == "sale";
    json refusal = nullptr;
    // The refusal text covers a void invoice or one with any return. can_void itself only checks
    // that the invoice is a sale not already void.
    if (h.status == "void")
        refusal = "این فاکتور قبلاً باطل شده است.";
    else if (anyReturned)
        refusal = "این فاکتور برگشتی دارد و دیگر باطل نمی‌شود.";
    out["actions"] = {{"can_return", anyReturnable}, {"can_void", sale && h.status != "void"},
        {"void_refusal", refusal}, {"void_handling", voidHandling(h)}, {"can_pdf", true},
        {"refund_accounts", accountsJson(db)}, {"refund_by_default", false},
        {"walk_in", !h.contactId.has_value()}};
    out["payments"] = paymentsOf(db, invoiceId);
    out["refunds"] = refundsOf(db, h);
    out["void_money"] = nullptr;
    // void_handling is read on its own because Head does not load it. A void with nothing paid has
    // none and shows no void_money.
    if (h.status == "void") {
        Stmt how(db, "SELECT void_handling FROM invoices WHERE id = ?");
        how.bind(1, h.id);
        if (how.step() && !how.isNull(0)) {
            const std::string handling = how.text(0);
            if (handling == "refund")
                out["void_money"] = "پولی که گرفته شده بود به مشتری پس داده شد";
            else if (handling == "keep_on_account")
                out["void_money"] = "پولی که گرفته شده بود در حساب مشتری ماند";
        }
    }
    return out;
}

namespace {

Reply listInvoices(Ctx &ctx)
{
    ctx.need({"sales_invoices.view"});
    // The page's offset must still fit in int64.
    const std::int64_t page = ctx.queryId("page", "شمارهٔ صفحه درست نیست.").value_or(1);
    // With kInvoicePage at 20, page may be at most max / 20, so (page - 1) * 20 still fits in
    // int64.
    if (page < 1 || page > std::numeric_limits<std::int64_t>::max() / kInvoicePage)
        invalid("page", "شمارهٔ صفحه درست نیست.");
    const std::string type = ctx.query("type");
    const std::string q = trim(ctx.query("q"));

    // An empty type or q turns that filter off. q matches a prefix of the invoice number or any
    // part of the contact's name.
    Stmt stmt(ctx.db,
        "SELECT i.id FROM invoices i LEFT JOIN contacts c ON c.id = i.contact_id "
        "WHERE (?1 = '' OR i.type = ?1) AND (?2 = '' OR i.number LIKE ?2 || '%' "
        "OR c.name LIKE '%' || ?2 || '%') ORDER BY i.id DESC LIMIT ?3 OFFSET ?4");
    stmt.bind(1, type).bind(2, q).bind(3, kInvoicePage + 1).bind(4, (page - 1) * kInvoicePage);
    std::vector<std::int64_t> ids;
    while (stmt.step())
        ids.push_back(stmt.integer(0));
    // The extra row only shows that another page exists and is dropped.
    const bool more = ids.size() > static_cast<size_t>(kInvoicePage);
    if (more)
        ids.pop_back();

    json data = json::array();
    // Each summary is loaded with its own query by id.
    for (auto id : ids)
        data.push_back(summaryJson(ctx.db, id));
    json types = json::array();
    for (const char *t : {"sale", "sale_return", "purchase", "purchase_return"})
        types.push_back({{"key", t}, {"label", typeLabel(t)}});
    return ok({{"types", types}, {"data", data}, {"has_more", more}});
}

Reply showInvoice(Ctx &ctx)
{
    ctx.need({"sales_invoices.view", "pos.create"});
    return ok(detailJson(ctx.db, ctx.param(0)));
}

Reply invoicePdf(Ctx &ctx)
{
    const User &user = ctx.need({"sales_invoices.view", "pos.create"});
    const json detail = detailJson(ctx.db, ctx.param(0));
    // The PDF is rendered from the same detail JSON the app is shown, along with the user's shop
    // name and unit.
    const json doc = {{"invoice", detail}, {"shop", user.shopName}, {"unit", user.unit}};
    return Reply {200, ctx.app.renderPdf(doc), "application/pdf"};
}

// A void invoice holds no money: each receipt against it is no longer allocated to it and stays
// with the payer on account, or, refunded, is paid back the way it came (cash out of the drawer
// it went into).
void releaseReceipts(Db &db, const Head &h, bool refund)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> receipts; // payment, amount
    {
        // Only receipts (receive) are released; pay payments allocated to the sale stay. All of
        // them are read before any allocation is deleted.
        Stmt stmt(db,
            "SELECT a.payment_id, a.amount_rial FROM allocations a "
            "JOIN payments p ON p.id = a.payment_id "
            "WHERE a.invoice_id = ? AND p.direction = 'receive' ORDER BY p.id");
        stmt.bind(1, h.id);
        while (stmt.step())
            receipts.emplace_back(stmt.integer(0), stmt.integer(1));
    }
    Stmt release(db, "DELETE FROM allocations WHERE payment_id = ? AND invoice_id = ?");
    Stmt onAccount(db, "UPDATE payments SET on_account_rial = on_account_rial + ? WHERE id = ?");
    Stmt unpaid(db, "UPDATE invoices SET paid_rial = paid_rial - ? WHERE id = ?");
    Stmt way(db, "SELECT method, account_id, terminal_id FROM payments WHERE id = ?");
    for (const auto &[paymentId, amount] : receipts) {
        // Each receipt's share leaves the invoice and is added to that payment's on_account_rial,
        // and the invoice's paid_rial falls by the same amount.
        release.bind(1, paymentId).bind(2, h.id).run();
        onAccount.bind(1, amount).bind(2, paymentId).run();
        unpaid.bind(1, amount).bind(2, h.id).run();
        if (!refund)
            continue;
        // The refund goes back by the receipt's own method, account and terminal. It is a new pay
        // payment with no allocation, and its reference is the one refundsOf looks for.
        way.bind(1, paymentId);
        way.step();
        NewPayment back;
        back.direction = "pay";
        back.contactId = h.contactId;
        back.method = way.text(0);
        back.accountId = way.optInteger(1);
        back.terminalId = way.optInteger(2);
        back.amountRial = amount;
        back.date = jalaliToday();
        back.reference = "ابطال فاکتور " + faDigits(h.number);
        // The reset is needed because one step leaves the run open, and bind resets only a run
        // that has finished.
        way.reset();
        insertPayment(db, back, {});
    }
}

Reply voidInvoice(Ctx &ctx)
{
    ctx.need({"pos.create"});
    const Head h = needHead(ctx.db, ctx.param(0));
    // Only sales can be voided here, and a sale with any returned quantity cannot be voided at
    // all.
    if (h.type != "sale")
        refuse(409, "از صندوق فقط فاکتور فروش باطل می‌شود.");
    if (h.status == "void")
        refuse(409, "این فاکتور قبلاً باطل شده است.");
    const auto lines = loadLines(ctx.db, h.id);
    for (const auto &l : lines)
        if (l.returned > kQtyEpsilon)
            refuse(409,
                "این فاکتور برگشتی دارد و دیگر باطل نمی‌شود.");

    const auto reasonIt = ctx.body.find("reason");
    const std::string reason = reasonIt != ctx.body.end() && reasonIt->is_string()
        ? trim(reasonIt->get<std::string>())
        : std::string();
    if (reason.empty())
        invalid("reason", "دلیل ابطال را بنویسید.");
    // The length limit counts bytes of the trimmed text.
    if (reason.size() > 2000)
        invalid("reason", "دلیل ابطال بلندتر از اندازه است.");

    std::optional<std::string> handling;
    // A handling choice is needed only when money was paid, and it must be one of the keys
    // voidHandling offers for this invoice.
    if (h.paid > 0) {
        const auto it = ctx.body.find("payment_handling");
        if (it == ctx.body.end() || !it->is_string())
            invalid("payment_handling", "بگویید با پولی که برای این فاکتور گرفته شده چه شود.");
        bool known = false;
        for (const auto &option : voidHandling(h))
            known = known || option["key"] == *it;
        if (!known)
            invalid("payment_handling", "این گزینهٔ پول برای این فاکتور نیست.");
        handling = it->get<std::string>();
    }

    // Only goods that have not come back go back into stock, and only for lines naming a good on
    // an invoice with a warehouse.
    for (const auto &l : lines)
        if (l.variantId && h.warehouseId && l.qty - l.returned > kQtyEpsilon)
            moveStock(ctx.db, *l.variantId, *h.warehouseId, l.qty - l.returned);
    Stmt update(ctx.db,
        "UPDATE invoices SET status = 'void', void_reason = ?, void_handling = ? "
        "WHERE id = ?");
    // void_handling stays NULL when nothing was paid.
    update.bind(1, reason).bind(2, handling).bind(3, h.id).run();
    // h was loaded before the update, so h.paid is still the amount that was paid before the
    // receipts are released.
    releaseReceipts(ctx.db, h, handling == std::optional<std::string>("refund"));
    // With keep_on_account, the whole paid amount also goes to the contact's balance, on top of
    // the on_account_rial that releaseReceipts adds to each payment.
    if (handling == "keep_on_account" && h.contactId) {
        Stmt balance(ctx.db, "UPDATE contacts SET balance_rial = balance_rial + ? WHERE id = ?");
        balance.bind(1, h.paid).bind(2, *h.contactId).run();
    }
    return ok({{"message", "فاکتور " + faDigits(h.number) + " باطل شد."},
        {"invoice", summaryJson(ctx.db, h.id)}});
}

Reply returnGoods(Ctx &ctx)
{
    ctx.need({"pos.create"});
    const Head h = needHead(ctx.db, ctx.param(0));
    // client_key makes a return repeatable: a second request with the same key gets the stored
    // reply and no second return is made.
    const auto keyIt = ctx.body.find("client_key");
    if (keyIt == ctx.body.end() || !keyIt->is_string() || trim(keyIt->get<std::string>()).empty())
        invalid("client_key", "کلید درخواست لازم است.");
    const std::string key = keyIt->get<std::string>();
    // The kept reply is checked before the returnable check, so a repeat still gets its first
    // answer after the sale has changed. A key kept for another user is refused with 409.
    if (auto stored = storedReply(ctx.db, "return", key, ctx.user->id))
        return Reply {stored->first, stored->second, "application/json"};
    if (!returnable(h))
        refuse(409, "از این فاکتور کالایی برگشت نمی‌خورد.");

    const auto lines = loadLines(ctx.db, h.id);
    const auto wanted = ctx.body.find("lines");
    if (wanted == ctx.body.end() || !wanted->is_array() || wanted->empty())
        invalid("lines", "هنوز کالایی برای برگشت انتخاب نشده.");
    std::map<std::int64_t, double> qtyByLine;
    std::vector<std::int64_t> order;
    for (const auto &w : *wanted) {
        const auto id
            = w.is_object() && w.contains("line_id") ? idFrom(w["line_id"]) : std::nullopt;
        if (!id)
            invalid("lines", "هر ردیف برگشت باید شمارهٔ ردیف فاکتور را داشته باشد.");
        const std::int64_t lineId = *id;
        const bool known = std::any_of(
            lines.begin(), lines.end(), [&](const LineRow &l) { return l.id == lineId; });
        if (!known)
            invalid("lines", "ردیف " + faDigits(std::to_string(lineId)) + " در این فاکتور نیست.");
        bool ok = false;
        const double qty = w.contains("qty") ? qtyValue(w["qty"], &ok) : 0;
        if (!ok)
            invalid(
                "lines", "تعداد برگشتی باید بیشتر از صفر و حداکثر " + faNumber(kMaxQty) + " باشد.");
        if (!qtyByLine.count(lineId))
            order.push_back(lineId);
        qtyByLine[lineId] += qty;
    }

    // Only a literal true asks for a refund; any other value counts as false.
    const bool refund = ctx.body.value("refund", json(false)) == json(true);
    std::optional<std::int64_t> accountId;
    std::string accountKind;
    if (refund) {
        // An account_id that is missing or 0 means the default cash account.
        std::int64_t id = optInt(ctx.body, "account_id", 0, "حساب برگشت پول درست نیست.");
        if (id == 0) {
            const std::string fallback = defaultOf(ctx.db, "cash");
            if (fallback.empty())
                invalid("account_id", "صندوق یا حسابی برای پس دادن پول نیست.");
            id = std::stoll(fallback);
        }
        Stmt account(ctx.db, "SELECT kind FROM accounts WHERE id = ?");
        account.bind(1, id);
        if (!account.step())
            invalid("account_id", "این صندوق یا حساب پیدا نشد.");
        accountId = id;
        accountKind = account.text(0);
    } else if (!h.contactId) {
        invalid("refund", "برای مشتری متفرقه باید پول را پس بدهید.");
    }

    Priced priced;
    for (auto lineId : order) {
        const auto &l = *std::find_if(
            lines.begin(), lines.end(), [&](const LineRow &r) { return r.id == lineId; });
        const double qty = qtyByLine[lineId];
        const double left = l.qty - l.returned;
        // The summed quantity is checked against what is left, so repeated lines cannot go past
        // it.
        if (qty > left + kQtyEpsilon)
            invalid("lines",
                "از «" + l.name + "» فقط " + faNumber(std::max(0.0, left)) + " قابل برگشت است.");
        PricedLine p;
        // A line without a good gets 0, and that 0 skips its stock move below.
        p.variantId = l.variantId.value_or(0);
        p.name = l.name;
        p.unit = l.unit;
        p.qty = qty;
        p.unitPriceRial = l.unitPrice;
        // Each figure of the line is spread by how much has come back in all, this return
        // included, less what earlier returns took: the returns of a whole line add up to
        // exactly what the line charged, never a rial more.
        const double before = l.returned;
        const double after = std::min(l.qty, l.returned + qty);
        // The line's gross is rebuilt from its stored figures, since total = gross - discount +
        // VAT.
        const std::int64_t gross = l.total - l.vat + l.discount;
        const auto part = [&l](std::int64_t figure, double upTo) {
            return upTo >= l.qty - kQtyEpsilon ? figure
                : l.qty > 0 ? roundRial(static_cast<double>(figure) * (upTo / l.qty))
                            : 0;
        };
        // Take a line of 3 with gross 3,000 and discount 300. Returning 1 gives 1,000 and 100.
        // Returning the other 2 later reaches the full quantity, so part takes the whole figure:
        // 3,000 - 1,000 = 2,000 and 300 - 100 = 200.
        p.grossRial = part(gross, after) - part(gross, before);
        p.discountRial = part(l.discount, after) - part(l.discount, before);
        p.vatRial = part(l.vat, after) - part(l.vat, before);
        p.totalRial = p.grossRial - p.discountRial + p.vatRial;
        p.parentLineId = l.id;
        priced.subtotalRial += p.grossRial;
        priced.discountRial += p.discountRial;
        priced.vatRial += p.vatRial;
        priced.totalRial += p.totalRial;
        priced.lines.push_back(p);
    }

    NewInvoice in;
    in.type = "sale_return";
    in.status = "unpaid";
    in.date = jalaliToday();
    in.contactId = h.contactId;
    in.warehouseId = h.warehouseId;
    in.parentId = h.id;
    in.notes = "برگشت از فاکتور " + faDigits(h.number);
    const std::int64_t returnId = insertInvoice(ctx.db, in, priced);
    // A return with a total of 0 becomes paid here. Any other return stays unpaid until a refund
    // is allocated to it.
    refreshStatus(ctx.db, returnId);

    Stmt returned(ctx.db, "UPDATE invoice_lines SET returned_qty = returned_qty + ? WHERE id = ?");
    for (const auto &p : priced.lines) {
        // Each sold line's returned_qty grows by the amount returned, and the goods go back to the
        // sale's warehouse.
        returned.bind(1, p.qty).bind(2, *p.parentLineId).run();
        if (p.variantId && h.warehouseId)
            moveStock(ctx.db, p.variantId, *h.warehouseId, p.qty);
    }
    // The refund is paid from the chosen account and allocated to the return, which marks the
    // return paid. A cash account pays as cash, and any other kind pays as a bank transfer.
    if (refund && priced.totalRial > 0) {
        NewPayment pay;
        pay.direction = "pay";
        pay.contactId = h.contactId;
        pay.method = accountKind == "cash" ? "cash" : "bank_transfer";
        pay.accountId = accountId;
        pay.amountRial = priced.totalRial;
        pay.date = jalaliToday();
        insertPayment(ctx.db, pay, {{returnId, priced.totalRial}});
    }

    const json summary = summaryJson(ctx.db, returnId);
    const json reply
        = {{"message", "برگشت " + faDigits(summary["number"].get<std::string>()) + " ثبت شد."},
            {"invoice", summary}};
    // The reply is kept under the key only after every write, so that a repeat replays it.
    storeReply(ctx.db, "return", key, ctx.user->id, 200, reply.dump());
    return ok(reply);
}

} // namespace

void invoiceRoutes(Router &router)
{
    // Paths are matched as regular expressions, and the (\d+) group is the invoice id that
    // ctx.param(0) reads.
    router.add("GET", R"(/invoices)", listInvoices);
    router.add("GET", R"(/invoices/(\d+))", showInvoice);
    router.add("GET", R"(/invoices/(\d+)/pdf)", invoicePdf);
    router.add("POST", R"(/invoices/(\d+)/void)", voidInvoice);
    router.add("POST", R"(/invoices/(\d+)/return)", returnGoods);
}

} // namespace sandbox

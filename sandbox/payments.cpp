/*
 * HTTP handlers for money received from customers and paid to suppliers. setup lists payment
 * methods, accounts, terminals and checkbooks; contacts and open let the client pick a
 * counterparty and see its unpaid invoices; record validates a payment, splits it across open
 * invoices and stores it. The direction chooses both the contact kind and the invoice types
 * counted. record is idempotent per client_key and user: a repeated key returns the stored reply
 * without inserting again.
 */
#include "invoices.h"
#include "routes.h"

#include <map>
#include <regex>

namespace sandbox {

namespace {

// Returns one of two fixed SQL fragments that are spliced into query text, so request input never
// enters the SQL here.
const char *kinds(const std::string &direction)
{
    // Receiving settles what a customer owes; paying settles what the shop owes.
    return direction == "receive" ? "('sale', 'purchase_return')" : "('purchase', 'sale_return')";
}

// Only "receive" and "pay" are accepted; anything else, including an empty value, goes to invalid.
std::string needDirection(const std::string &direction)
{
    if (direction != "receive" && direction != "pay")
        invalid("direction", "جهت پرداخت باید دریافت یا پرداخت باشد.");
    return direction;
}

// The query must return id, name and a flag column in that order; a non-zero flag becomes
// is_default true.
json options(Db &db, const char *sql)
{
    json out = json::array();
    Stmt stmt(db, sql);
    while (stmt.step())
        out.push_back({{"id", stmt.integer(0)}, {"name", stmt.text(1)},
            {"is_default", stmt.integer(2) != 0}});
    return out;
}

// Unlike the till's list, the methods here include cheque.
Reply setup(Ctx &ctx)
{
    ctx.need({"payments.create"});
    json methods = json::array();
    for (const char *key : {"cash", "card", "bank_transfer", "pos", "cheque"})
        methods.push_back({{"key", key}, {"label", methodLabel(key)}});
    json checkbooks = json::array();
    Stmt books(ctx.db, "SELECT id, bank_account_id, name FROM checkbooks ORDER BY id");
    while (books.step())
        checkbooks.push_back({{"id", books.integer(0)}, {"bank_account_id", books.integer(1)},
            {"name", books.text(2)}});
    return ok({{"methods", methods},
        {"cash_accounts",
            options(ctx.db,
                "SELECT id, name, is_default FROM accounts WHERE kind = 'cash' ORDER BY id")},
        {"bank_accounts",
            options(ctx.db,
                "SELECT id, name, is_default FROM accounts WHERE kind = 'bank' ORDER BY id")},
        {"terminals", options(ctx.db, "SELECT id, name, is_default FROM terminals ORDER BY id")},
        {"checkbooks", checkbooks}});
}

Reply contacts(Ctx &ctx)
{
    ctx.need({"payments.create"});
    const std::string direction = needDirection(ctx.query("direction"));
    const std::string q = trim(ctx.query("q"));
    // An empty ?2 matches every contact of the kind; otherwise the name or mobile must contain the
    // text. At most 30 rows, sorted by name.
    Stmt stmt(ctx.db,
        "SELECT id, name, mobile FROM contacts WHERE kind = ?1 AND "
        "(?2 = '' OR instr(name, ?2) > 0 OR mobile LIKE '%' || ?2 || '%') "
        "ORDER BY name LIMIT 30");
    // Receiving lists customers; paying lists suppliers.
    stmt.bind(1, direction == "receive" ? "customer" : "supplier").bind(2, q);
    json data = json::array();
    while (stmt.step())
        data.push_back({{"id", stmt.integer(0)}, {"name", stmt.text(1)},
            {"mobile", stmt.isNull(2) ? json(nullptr) : json(stmt.text(2))}});
    return ok({{"data", data}});
}

// remaining starts as total_rial minus paid_rial; record lowers it in memory as allocations are
// checked against it.
struct OpenInvoice
{
    std::int64_t id;
    std::string number;
    std::string type;
    std::string date;
    std::int64_t remaining;
};

std::vector<OpenInvoice> openInvoices(Db &db, const std::string &direction, std::int64_t contactId)
{
    // Only invoices that are not void and still owe something. Example: total 1,000,000 with
    // 400,000 paid gives remaining 600,000.
    const std::string sql = std::string("SELECT id, number, type, date, total_rial - paid_rial "
                                        "FROM invoices WHERE contact_id = ? AND status <> 'void' "
                                        "AND total_rial > paid_rial AND type IN ")
        + kinds(direction) + " ORDER BY id";
    Stmt stmt(db, sql.c_str());
    stmt.bind(1, contactId);
    std::vector<OpenInvoice> out;
    while (stmt.step())
        out.push_back({stmt.integer(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.integer(4)});
    return out;
}

std::int64_t contactOf(Db &db, std::optional<std::int64_t> id)
{
    // The walk-in guest has no account to pay into or from.
    return requireRow(db, "SELECT 1 FROM contacts WHERE id = ? AND kind <> 'guest'", id,
        "contact_id", "طرف حساب را انتخاب کنید.", "این طرف حساب پیدا نشد.");
}

Reply open(Ctx &ctx)
{
    ctx.need({"payments.create"});
    const std::string direction = needDirection(ctx.query("direction"));
    const std::int64_t contactId
        = contactOf(ctx.db, ctx.queryId("contact_id", "طرف حساب را انتخاب کنید."));
    json invoices = json::array();
    std::int64_t due = 0;
    for (const auto &inv : openInvoices(ctx.db, direction, contactId)) {
        invoices.push_back(
            {{"id", inv.id}, {"number", inv.number}, {"type_label", typeLabel(inv.type)},
                {"date", inv.date}, {"remaining_rial", inv.remaining}});
        // due_rial is the sum of every listed invoice's remaining amount.
        due += inv.remaining;
    }
    return ok({{"invoices", invoices}, {"due_rial", due}});
}

// Missing, null and whitespace-only values all give nullopt; a value that is not a string goes to
// invalid. Returned text is trimmed.
std::optional<std::string> optText(const json &body, const char *name)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        invalid(name, "این مقدار باید متن باشد.");
    const std::string text = trim(it->get<std::string>());
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

Reply record(Ctx &ctx)
{
    ctx.need({"payments.create"});
    Db &db = ctx.db;
    const json &body = ctx.body;

    // The key is checked before anything else so that a retried request gets its stored reply
    // without re-validation or a second insert.
    const auto key = optText(body, "client_key");
    if (!key)
        invalid("client_key", "کلید درخواست لازم است.");
    // Replies are looked up by kind, key and user id together.
    if (auto stored = storedReply(db, "payment", *key, ctx.user->id))
        return Reply {stored->first, stored->second, "application/json"};

    NewPayment pay;
    pay.direction = needDirection(optText(body, "direction").value_or(""));
    pay.contactId = contactOf(db, optId(body, "contact_id", "طرف حساب را انتخاب کنید."));
    const auto amountIt = body.find("amount_rial");
    // The amount must be a JSON integer of at least 1; a fraction such as 100.5 or a string is
    // rejected.
    if (amountIt == body.end() || !amountIt->is_number_integer()
        || amountIt->get<std::int64_t>() < 1)
        invalid("amount_rial", "مبلغ را بنویسید.");
    pay.amountRial = amountIt->get<std::int64_t>();
    if (pay.amountRial > kMaxRial)
        invalid("amount_rial", "این مبلغ بیش از اندازه است.");
    pay.method = optText(body, "method").value_or("");
    // The date is always today's Jalali date; no date from the body is used.
    pay.date = jalaliToday();
    pay.reference = optText(body, "reference");

    // The method decides which reference is required: a cash account, a bank account, a terminal,
    // or cheque details.
    if (pay.method == "cash") {
        pay.accountId = existingId(db, "SELECT 1 FROM accounts WHERE id = ? AND kind = 'cash'",
            body, "account_id", "صندوق را انتخاب کنید.", "این صندوق پیدا نشد.");
    } else if (pay.method == "card" || pay.method == "bank_transfer") {
        pay.accountId = existingId(db, "SELECT 1 FROM accounts WHERE id = ? AND kind = 'bank'",
            body, "account_id", "حساب بانکی را انتخاب کنید.", "این حساب بانکی پیدا نشد.");
    } else if (pay.method == "pos") {
        pay.terminalId = existingId(db, "SELECT 1 FROM terminals WHERE id = ?", body, "terminal_id",
            "کارتخوان را انتخاب کنید.", "این کارتخوان پیدا نشد.");
    } else if (pay.method == "cheque") {
        // Checks shape only: a 4-digit year and 1–2 digit month and day separated by '.', '/' or
        // '-'. For example, 1405/9/30 passes without any calendar check.
        static const std::regex dateForm(R"(\d{4}[./-]\d{1,2}[./-]\d{1,2})");
        pay.chequeDueDate = optText(body, "cheque_due_date");
        if (!pay.chequeDueDate || !std::regex_match(*pay.chequeDueDate, dateForm))
            invalid("cheque_due_date", "تاریخ سررسید چک را مثل ۱۴۰۵/۰۹/۳۰ بنویسید.");
        pay.chequeSayadi = optText(body, "cheque_sayadi");
        // The Sayadi id is optional, but when given it must be exactly 16 digits.
        if (pay.chequeSayadi && (pay.chequeSayadi->size() != 16 || !isDigits(*pay.chequeSayadi)))
            invalid("cheque_sayadi", "شناسهٔ صیادی باید ۱۶ رقم باشد.");
        // A received cheque records the payer's bank name. A paid cheque may name a checkbook,
        // whose bank account then becomes the payment's account.
        if (pay.direction == "receive") {
            pay.chequeBank = optText(body, "cheque_bank");
        } else if (const auto book
            = optId(body, "checkbook_id", "دسته‌چک درست نیست.")) {
            Stmt stmt(db, "SELECT bank_account_id FROM checkbooks WHERE id = ?");
            stmt.bind(1, *book);
            if (!stmt.step())
                invalid("checkbook_id", "این دسته‌چک پیدا نشد.");
            pay.checkbookId = book;
            pay.accountId = stmt.integer(0);
        }
    } else {
        invalid("method", "روش پرداخت را انتخاب کنید.");
    }

    // Only the mode "invoices", or no mode at all, is accepted.
    if (const auto mode = optText(body, "mode"); mode && *mode != "invoices")
        invalid("mode", "شیوهٔ تقسیم مبلغ شناخته نیست.");

    // Keyed by invoice id so that each allocation row can be found and its remaining balance
    // reduced.
    std::map<std::int64_t, OpenInvoice> open;
    for (const auto &inv : openInvoices(db, pay.direction, *pay.contactId))
        open.emplace(inv.id, inv);
    std::vector<std::pair<std::int64_t, std::int64_t>> allocations;
    std::int64_t allocated = 0;
    // Each share is deducted from the invoice's remaining balance in the map, so repeated rows for
    // one invoice cannot exceed its balance together. Example: remaining 600,000 with rows of
    // 400,000 and 300,000 fails on the second row.
    if (const auto it = body.find("allocations"); it != body.end() && !it->is_null()) {
        if (!it->is_array())
            invalid("allocations", "تقسیم مبلغ روی فاکتورها درست نیست.");
        for (const auto &a : *it) {
            const auto invoiceId = a.is_object() && a.contains("invoice_id")
                ? idFrom(a["invoice_id"])
                : std::nullopt;
            if (!invoiceId || !a.contains("amount_rial") || !a["amount_rial"].is_number_integer()
                || a["amount_rial"].get<std::int64_t>() < 1)
                invalid("allocations", "هر ردیف تقسیم باید فاکتور و مبلغ داشته باشد.");
            const auto share = a["amount_rial"].get<std::int64_t>();
            const auto found = open.find(*invoiceId);
            if (found == open.end())
                invalid("allocations",
                    "فاکتور " + faDigits(std::to_string(*invoiceId))
                        + " برای این طرف حساب باز نیست.");
            if (share > found->second.remaining)
                invalid("allocations",
                    "مبلغ سهم فاکتور " + faDigits(found->second.number)
                        + " از ماندهٔ آن بیشتر است.");
            found->second.remaining -= share;
            allocated += share;
            allocations.emplace_back(*invoiceId, share);
        }
    }
    // Shares may not exceed the amount; the rest stays on account. Example: amount 1,000,000 with
    // 600,000 allocated leaves onAccountRial 400,000.
    if (allocated > pay.amountRial)
        invalid("allocations", "جمع سهم فاکتورها از مبلغ بیشتر است.");
    pay.onAccountRial = pay.amountRial - allocated;

    const std::int64_t paymentId = insertPayment(db, pay, allocations);
    // insertPayment returns only the id, so the assigned number is read back here.
    Stmt number(db, "SELECT number FROM payments WHERE id = ?");
    number.bind(1, paymentId);
    number.step();
    const std::string paymentNumber = number.text(0);

    json allocationsJson = json::array();
    for (const auto &[invoiceId, share] : allocations)
        allocationsJson.push_back({{"invoice_id", invoiceId}, {"number", open.at(invoiceId).number},
            {"amount_rial", share}});
    std::string message = (pay.direction == "receive" ? "دریافت " : "پرداخت ")
        + faDigits(paymentNumber) + " ثبت شد.";
    if (pay.onAccountRial > 0)
        message += " بخشی از مبلغ در حساب طرف ماند.";
    const json reply = {{"message", message},
        {"payment",
            {{"id", paymentId}, {"number", paymentNumber}, {"amount_rial", pay.amountRial},
                {"on_account_rial", pay.onAccountRial}, {"allocations", allocationsJson}}}};
    // Stored before returning so that a retry with the same key receives this exact reply.
    storeReply(db, "payment", *key, ctx.user->id, 200, reply.dump());
    return ok(reply);
}

} // namespace

void paymentRoutes(Router &router)
{
    router.add("GET", R"(/payments/setup)", setup);
    router.add("GET", R"(/payments/contacts)", contacts);
    router.add("GET", R"(/payments/open)", open);
    router.add("POST", R"(/payments)", record);
}

} // namespace sandbox

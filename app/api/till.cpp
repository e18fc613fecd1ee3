/*
 * Keeps one till's cart and turns it into service requests: items are added, edited or held, each
 * cart change gets a fresh sale key, and a 250 ms single-shot timer coalesces edits into one
 * /pos/quote request, unless the cart is priced locally from a tax rate. `sell` hands the cart,
 * kept as JSON by `_cart`, to the session's journal. The outcome then either empties the cart or
 * leaves it in doubt and locked under its key. While locked, added goods collect in `m_waiting`,
 * and `_settle` folds them back once the journal or `sell` gives a final answer. Every exposed
 * change ends in `_notify`, which is silent after `dispose`.
 */
#include "till.h"

#include "async.h"
#include "format.h"
#include "journal.h"
#include "platform/clock.h"
#include "session.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Each cart change stops and restarts the timer, so a burst of edits sends one quote request 250
// ms after the last of them.
constexpr auto quoteDelay = std::chrono::milliseconds(250);

// Finds the first line for the variant; `merge` keeps one line per variant, so the first is the
// only one.
std::vector<CartLine>::iterator lineOf(std::vector<CartLine> &lines, qint64 variantId)
{
    return std::find_if(lines.begin(), lines.end(),
        [variantId](const CartLine &line) { return line.item.variantId == variantId; });
}

qint64 countIn(const std::vector<CartLine> &lines, qint64 variantId)
{
    const auto line = std::find_if(lines.begin(), lines.end(),
        [variantId](const CartLine &l) { return l.item.variantId == variantId; });
    // Whole units only: a line of 2.7 counts 2, and a variant without a line counts 0.
    return line == lines.end() ? 0 : format::clampedRound(std::trunc(line->qty));
}

// Adds a line's quantity to the same item's line, or appends it.
void merge(std::vector<CartLine> &lines, const CartLine &added)
{
    const auto line = lineOf(lines, added.item.variantId);
    if (line != lines.end())
        line->qty += added.qty;
    else
        lines.push_back(added);
}

} // namespace

Till::Till(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    m_quoteTimer.setSingleShot(true);
    m_quoteTimer.setInterval(quoteDelay);
    // The task runs detached; `refreshQuote` itself ignores empty carts and carts priced locally.
    connect(&m_quoteTimer, &QTimer::timeout, this, [this] { spawn(refreshQuote()); });
    Journal &journal = m_session.journal();
    // A sale in doubt answered by a re-send of the journal's (a reconnection, a start) settles
    // the cart just as an answer to `sell` would.
    connect(&journal, &Journal::settled, this,
        [this](const JournalEntry &entry, const JournalAnswer &answer) {
            // Only an answer for this cart's key counts, and only while it is in doubt. While
            // `sell` is still waiting it settles the cart itself, so settling here too would
            // settle twice.
            if (entry.key == m_key && m_inDoubt && !m_selling) {
                _settle(answer.recorded);
                _notify();
            }
        });
    // `selling()` depends on whether the journal has this key out, so a journal change can change
    // what the screen shows for a sale in doubt.
    connect(&journal, &Journal::changed, this, [this] {
        if (m_inDoubt)
            _notify();
    });
}

bool Till::selling() const
{
    return m_selling || (m_inDoubt && m_session.journal().out(m_key));
}

QCoro::Task<> Till::load()
{
    // The till may be destroyed while the request is pending; the guard stops `adopt` from
    // touching a dead object.
    QPointer<Till> self(this);
    const auto get = [](ApiClient &api) { return api.get(QStringLiteral("/pos/setup")); };
    const json::Json setup = co_await m_session.call(get);
    if (!self)
        co_return;
    readReply([&] { adopt(setup); });
}

void Till::adopt(const json::Json &object)
{
    // Parsing comes first, so an unreadable setup throws before any member changes.
    PosSetup setup = PosSetup::fromJson(object);
    // Choices already made survive a reload; only empty ones take the setup's defaults. The
    // warehouse falls back to the first listed one.
    if (!m_warehouseId) {
        if (setup.defaultWarehouseId)
            m_warehouseId = setup.defaultWarehouseId;
        else if (!setup.warehouses.empty())
            m_warehouseId = setup.warehouses.front().id;
    }
    if (!m_cashAccountId)
        m_cashAccountId = _pick(setup.cashAccounts);
    if (!m_bankAccountId)
        m_bankAccountId = _pick(setup.bankAccounts);
    // A terminal is chosen by itself only when exactly one exists.
    if (!m_terminalId && setup.terminals.size() == 1)
        m_terminalId = setup.terminals.front().id;
    m_setupJson = object;
    m_setup = std::move(setup);
    _notify();
}

std::optional<qint64> Till::_pick(const std::vector<Option> &options)
{
    // Example: [A, B marked default] gives B; [A] gives A; [A, B] with neither marked gives none.
    const auto marked = std::find_if(
        options.begin(), options.end(), [](const Option &option) { return option.isDefault; });
    if (marked != options.end())
        return marked->id;
    if (options.size() == 1)
        return options.front().id;
    return std::nullopt;
}

QCoro::Task<std::vector<PosItem>> Till::find(QString query)
{
    query = query.trimmed();
    // Without a query or a warehouse no request is sent and the result is an empty list.
    if (query.isEmpty() || !m_warehouseId)
        co_return std::vector<PosItem> {};
    const QString path = QStringLiteral("/pos/find?warehouse_id=%1&q=%2")
                             .arg(*m_warehouseId)
                             .arg(queryComponent(query));
    // Named, not a temporary: GCC 12 destroys a capturing temporary twice across co_await.
    const auto get = [path](ApiClient &api) { return api.get(path); };
    const json::Json reply = co_await m_session.call(get);
    co_return readReply([&] { return json::listOf(reply, "data", &PosItem::fromJson); });
}

QCoro::Task<std::vector<Option>> Till::customers(QString query)
{
    const QString path = QStringLiteral("/pos/customers?q=") + queryComponent(query.trimmed());
    // Named, not a temporary: GCC 12 destroys a capturing temporary twice across co_await.
    const auto get = [path](ApiClient &api) { return api.get(path); };
    const json::Json reply = co_await m_session.call(get);
    co_return readReply([&] {
        return json::listOf(reply, "data", [](const json::Json &entry) {
            Option option {
                json::requiredInteger(entry, "id"), json::textForm(entry, "name"), false};
            // A customer with a mobile shows as its name, " · " and the mobile, so names that are
            // alike can be told apart.
            if (const std::optional<QString> mobile = json::optTextForm(entry, "mobile"))
                option.name += QStringLiteral(" · ") + *mobile;
            return option;
        });
    });
}

void Till::add(const PosItem &item)
{
    // A locked cart keeps its key and lines: the item waits, and since the cart did not change
    // only a notification goes out.
    if (locked()) {
        merge(m_waiting, CartLine {item, 1});
        _notify();
        return;
    }
    merge(m_lines, CartLine {item, 1});
    _changed();
}

void Till::setQty(const CartLine &target, double qty)
{
    if (locked())
        return;
    // Lines are matched by variant id, not by identity, so a stale `CartLine` copy still finds its
    // line.
    const auto line = lineOf(m_lines, target.item.variantId);
    if (line == m_lines.end())
        return; // a line that is gone already: the cart, and so its key, stay as they are
    // A quantity of zero or less removes the line.
    if (qty > 0)
        line->qty = qty;
    else
        m_lines.erase(line);
    _changed();
}

qint64 Till::countOf(qint64 variantId) const
{
    return format::clampedPlus(countIn(m_lines, variantId), countIn(m_waiting, variantId));
}

void Till::freshen(const std::vector<PosItem> &items)
{
    bool differed = false;
    // Items refresh in the cart and in the waiting list. The signal goes out only when a price or
    // name changed, and since the key stays, any quote still stands.
    for (std::vector<CartLine> *lines : {&m_lines, &m_waiting}) {
        for (const PosItem &item : items) {
            const auto line = lineOf(*lines, item.variantId);
            if (line == lines->end())
                continue;
            differed = differed || line->item.priceRial != item.priceRial
                || line->item.name != item.name;
            line->item = item;
        }
    }
    if (differed)
        _notify();
}

void Till::setDiscount(std::optional<double> percent, qint64 rial)
{
    if (locked())
        return;
    m_discountPercent = percent;
    // A percentage discount wins and zeroes the fixed one, so the two never apply together.
    m_discountRial = percent ? 0 : rial;
    _changed();
}

void Till::toggleSeller(qint64 sellerId)
{
    if (locked())
        return;
    // Choosing the seller already chosen unselects it.
    if (m_sellerId == sellerId)
        m_sellerId.reset();
    else
        m_sellerId = sellerId;
    _notify();
}

void Till::setCustomer(std::optional<Option> customer)
{
    if (locked())
        return;
    // Customer, method and destination are not part of the quote request body, so these setters
    // notify without a new key or new quote.
    m_customer = std::move(customer);
    _notify();
}

void Till::setMethod(const QString &method)
{
    if (locked())
        return;
    m_method = method;
    _notify();
}

void Till::setDestination(const Destination &destination)
{
    if (locked())
        return;
    if (destination.cash)
        m_cashAccountId = destination.cash;
    if (destination.bank)
        m_bankAccountId = destination.bank;
    if (destination.terminal)
        m_terminalId = destination.terminal;
    _notify();
}

void Till::setWarehouse(qint64 warehouseId)
{
    // Choosing the current warehouse changes nothing, not even the key.
    if (m_warehouseId == warehouseId || locked())
        return;
    m_warehouseId = warehouseId;
    // The lines are dropped when the warehouse changes, and the cart starts over under a new key.
    m_lines.clear();
    _changed();
}

const QString &Till::_currentKey()
{
    // The key is made lazily, the first time a quote or sale needs it.
    if (m_key.isEmpty())
        m_key = newSaleKey();
    return m_key;
}

void Till::_changed()
{
    // Every cart change takes a new key, so a quote answer asked for under the old key is dropped
    // by `refreshQuote`.
    m_key = newSaleKey();
    m_quote.reset(); // it priced another cart
    m_quoteTimer.stop();
    // Local pricing gives totals at once; otherwise the service is asked once the delay passes. An
    // empty cart gets no quote at all.
    if (m_localRate && !m_lines.empty())
        m_quote = Quote::estimate(m_lines, m_discountPercent, m_discountRial, *m_localRate);
    else if (!m_lines.empty() && !m_disposed)
        m_quoteTimer.start();
    _notify();
}

void Till::priceHere(std::optional<double> taxRate)
{
    if (m_localRate == taxRate)
        return;
    m_localRate = taxRate;
    // The rate is still stored, so it applies once the cart is unlocked.
    if (locked())
        return; // a cart out for sale keeps the service's totals
    // A quote of one kind never stands for the other; the key stays, the cart is the same.
    m_quote.reset();
    m_quoteTimer.stop();
    if (m_lines.empty())
        return _notify();
    if (m_localRate)
        m_quote = Quote::estimate(m_lines, m_discountPercent, m_discountRial, *m_localRate);
    else if (!m_disposed)
        m_quoteTimer.start();
    _notify();
}

void Till::_notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// The quote request: only warehouse, lines and discount. A fixed discount is sent only when
// positive.
json::Json Till::_cartBody() const
{
    json::Json lines = json::Json::array();
    for (const CartLine &line : m_lines) {
        json::Json entry = json::Json::object();
        entry["variant_id"] = line.item.variantId;
        entry["qty"] = quantityJson(line.qty);
        lines.push_back(std::move(entry));
    }
    json::Json body = json::Json::object();
    body["warehouse_id"] = m_warehouseId ? json::Json(*m_warehouseId) : json::Json(nullptr);
    body["lines"] = std::move(lines);
    if (m_discountPercent)
        body["discount_percent"] = *m_discountPercent;
    else if (m_discountRial > 0)
        body["discount_rial"] = m_discountRial;
    return body;
}

// Built from the kept cart, not the live till, so a sale in doubt is sent again exactly as first
// sent.
json::Json Till::bodyOf(const json::Json &cart)
{
    json::Json lines = json::Json::array();
    for (const CartLine &line : linesOf(cart)) {
        json::Json entry = json::Json::object();
        entry["variant_id"] = line.item.variantId;
        entry["qty"] = quantityJson(line.qty);
        lines.push_back(std::move(entry));
    }
    const QString method = json::text(cart, "method");
    json::Json body = json::Json::object();
    body["warehouse_id"] = json::orNull(json::optInteger(cart, "warehouse_id"));
    body["lines"] = std::move(lines);
    if (const std::optional<double> percent = json::optReal(cart, "discount_percent"))
        body["discount_percent"] = *percent;
    else if (const qint64 rial = json::integer(cart, "discount_rial"); rial > 0)
        body["discount_rial"] = rial;
    body["client_key"] = json::toStd(json::text(cart, "client_key"));
    body["method"] = json::toStd(method);
    if (const json::Json &customer = json::object(cart, "customer"); !customer.empty())
        body["contact_id"] = json::requiredInteger(customer, "id");
    if (const std::optional<qint64> seller = json::optInteger(cart, "seller_visitor_id"))
        body["seller_visitor_id"] = *seller;
    // Only the account for the method is sent: cash takes the cash account, card or bank_transfer
    // the bank account, pos the terminal. Any other method sends none.
    if (method == QLatin1String("cash"))
        body["account_id"] = json::orNull(json::optInteger(cart, "cash_account_id"));
    else if (method == QLatin1String("card") || method == QLatin1String("bank_transfer"))
        body["account_id"] = json::orNull(json::optInteger(cart, "bank_account_id"));
    else if (method == QLatin1String("pos"))
        body["terminal_id"] = json::orNull(json::optInteger(cart, "terminal_id"));
    return body;
}

std::vector<CartLine> Till::linesOf(const json::Json &cart)
{
    std::vector<CartLine> lines = json::listOf(cart, "lines", [](const json::Json &entry) {
        // A non-finite or non-positive quantity makes the whole kept cart unreadable, not just one
        // line.
        const double qty = json::real(entry, "qty");
        if (!std::isfinite(qty) || qty <= 0)
            throw json::FormatError("a kept sale with a line of no quantity");
        return CartLine {PosItem::fromJson(json::object(entry, "item")), qty};
    });
    if (lines.empty())
        throw json::FormatError("a kept sale without lines");
    return lines;
}

QCoro::Task<> Till::refreshQuote()
{
    // Nothing to price, or the cart is priced here: no request.
    if (m_lines.empty() || m_localRate)
        co_return;
    QPointer<Till> self(this);
    const QString askedFor = _currentKey();
    // Marks the request as out for this key, so `quoting()` stays true only while the key is
    // unchanged.
    m_quotingKey = askedFor;
    _notify();

    const json::Json body = _cartBody();
    std::exception_ptr fault;
    try {
        const auto post
            = [body](ApiClient &api) { return api.post(QStringLiteral("/pos/quote"), body); };
        const json::Json reply = co_await m_session.call(post);
        if (self) {
            const Quote served = Quote::fromJson(reply);
            // The served rate is kept even when the cart has changed meanwhile; it describes the
            // service, not this cart.
            if (const std::optional<double> rate = served.taxRate())
                self->m_servedRate = rate;
            // The answer applies only if the cart still has the key it was asked for and local
            // pricing has not begun.
            if (self->m_key == askedFor && !self->m_localRate)
                self->m_quote = served;
        }
    } catch (const ApiException &) {
        // The screen keeps showing the previous totals.
    } catch (...) {
        // Faults other than the service's are kept and rethrown after the quoting state is
        // cleared, so the screen is never left quoting.
        fault = std::current_exception();
    }
    if (!self)
        co_return;
    // A newer request may have taken over the marker; it is cleared only if it is still this
    // request's.
    if (m_quotingKey == askedFor)
        m_quotingKey.clear();
    _notify();
    if (fault)
        std::rethrow_exception(fault);
}

QCoro::Task<SaleResult> Till::sell()
{
    QPointer<Till> self(this);
    Journal &journal = m_session.journal();
    // Set before the await: while the sale is out the cart is locked and edits go to the waiting
    // list.
    m_selling = true;
    // The sale's reply prices the cart; a quote is asked again only if the cart outlives it.
    m_quoteTimer.stop();
    _notify();

    const QString key = _currentKey();
    JournalEntry entry;
    entry.key = key;
    entry.kind = Journal::sale;
    entry.path = QStringLiteral("/pos/sales");
    entry.cart = _cart();
    entry.body = bodyOf(entry.cart);
    std::exception_ptr fault;
    std::optional<SaleResult> result;
    try {
        // A sale in doubt is the journal's already: the very same request goes out again.
        const json::Json reply = co_await journal.submit(std::move(entry));
        result = readReply([&] {
            return SaleResult {InvoiceSummary::fromJson(json::object(reply, "invoice")),
                json::textForm(reply, "message")};
        });
    } catch (...) {
        fault = std::current_exception();
    }
    if (self) {
        m_selling = false;
        // Answered: the cart empties and waiting goods become the new cart. Failed but still held
        // by the journal: the sale may be recorded, so the cart stays locked. Refused:
        // `_settle(false)` frees it.
        if (result)
            _settle(true);
        else if (journal.holds(key))
            m_inDoubt = true; // the sale may be on the books
        else
            _settle(false);
        // Requotes only a cart that outlived the sale, has no quote and has no timer running
        // already.
        if (!m_lines.empty() && !m_quote && !m_quoteTimer.isActive() && !m_disposed)
            m_quoteTimer.start();
        _notify();
    }
    // The exception is rethrown only after the state above is settled, so callers see a consistent
    // till.
    if (fault)
        std::rethrow_exception(fault);
    co_return std::move(*result);
}

Provisional Till::_shown(std::optional<qint64> tendered) const
{
    Provisional shown;
    // Without a quote the totals stay as `Provisional` defaults; only the tendered amount is
    // filled in.
    if (m_quote) {
        shown.subtotal = m_quote->subtotalRial;
        shown.discount = m_quote->extraRial;
        shown.vat = m_quote->vatRial;
        shown.total = m_quote->totalRial;
    }
    shown.tendered = tendered;
    return shown;
}

JournalEntry Till::sellHere(std::optional<qint64> tendered)
{
    // Selling here needs local pricing, an unlocked cart and at least one line.
    if (locked() || m_lines.empty() || !m_localRate)
        throw ApiException(ApiException::generalMessage(), -1);
    // The service refuses a terminal sale without its terminal; without the service, the till
    // refuses it before a receipt is printed, in the service's words.
    if (m_method == QLatin1String("pos") && !m_terminalId)
        throw ApiException(QStringLiteral("کارتخوان را انتخاب کنید."), 422);
    // The kept entry must carry totals, so a missing quote is estimated here.
    if (!m_quote)
        m_quote = Quote::estimate(m_lines, m_discountPercent, m_discountRial, *m_localRate);
    JournalEntry entry;
    entry.key = _currentKey();
    entry.kind = Journal::sale;
    entry.path = QStringLiteral("/pos/sales");
    entry.cart = _cart();
    entry.body = bodyOf(entry.cart);
    entry.provisional = _shown(tendered);
    // If `keep` throws, `_settle` is never reached and the cart stays as it was.
    JournalEntry kept = m_session.journal().keep(std::move(entry));
    _settle(true);
    return kept;
}

std::optional<JournalEntry> Till::doubtToOutbox(std::optional<qint64> tendered)
{
    // Only a sale in doubt that is not out again can be moved.
    if (!m_inDoubt || selling())
        return std::nullopt;
    Journal &journal = m_session.journal();
    if (!journal.toOutbox(m_key, _shown(tendered)))
        return std::nullopt;
    // Read before `_settle`, whose `_changed` replaces `m_key`.
    std::optional<JournalEntry> kept = journal.entry(m_key);
    _settle(true);
    _notify();
    return kept;
}

json::Json Till::_cart() const
{
    json::Json lines = json::Json::array();
    for (const CartLine &line : m_lines) {
        json::Json entry = json::Json::object();
        entry["item"] = line.item.toJson();
        entry["qty"] = quantityJson(line.qty);
        lines.push_back(std::move(entry));
    }
    json::Json customer(nullptr);
    if (m_customer) {
        customer = json::Json::object();
        customer["id"] = m_customer->id;
        customer["name"] = json::toStd(m_customer->name);
    }
    // Everything a later `resumeDoubt` or `bodyOf` reads; the fixed discount is written even when
    // zero.
    json::Json record = json::Json::object();
    record["client_key"] = json::toStd(m_key);
    record["warehouse_id"] = json::orNull(m_warehouseId);
    record["lines"] = std::move(lines);
    record["method"] = json::toStd(m_method);
    record["cash_account_id"] = json::orNull(m_cashAccountId);
    record["bank_account_id"] = json::orNull(m_bankAccountId);
    record["terminal_id"] = json::orNull(m_terminalId);
    record["customer"] = std::move(customer);
    record["seller_visitor_id"] = json::orNull(m_sellerId);
    record["discount_rial"] = m_discountRial;
    record["discount_percent"]
        = m_discountPercent ? json::Json(*m_discountPercent) : json::Json(nullptr);
    return record;
}

void Till::resumeDoubt(const json::Json &record)
{
    // Everything is parsed into locals first, so a FormatError leaves the till untouched.
    if (locked())
        return;
    const QString key = json::text(record, "client_key");
    if (key.isEmpty())
        throw json::FormatError("a sale in doubt without its key");
    std::vector<CartLine> lines = linesOf(record);
    const json::Json &customer = json::object(record, "customer");
    std::optional<Option> buyer;
    if (!customer.empty())
        buyer = Option {json::requiredInteger(customer, "id"), json::text(customer, "name"), false};
    const std::optional<double> percent = json::optReal(record, "discount_percent");
    const std::optional<qint64> warehouse = json::optInteger(record, "warehouse_id");
    const std::optional<qint64> cash = json::optInteger(record, "cash_account_id");
    const std::optional<qint64> bank = json::optInteger(record, "bank_account_id");
    const std::optional<qint64> terminal = json::optInteger(record, "terminal_id");
    const std::optional<qint64> seller = json::optInteger(record, "seller_visitor_id");
    const qint64 discountRial = json::integer(record, "discount_rial");
    const QString method = json::text(record, "method");

    // The goods in the cart now do not vanish: they join the waiting list, merged by variant.
    for (const CartLine &line : std::exchange(m_lines, std::move(lines)))
        merge(m_waiting, line);
    m_key = key;
    m_inDoubt = true;
    m_warehouseId = warehouse;
    m_method = method;
    m_cashAccountId = cash;
    m_bankAccountId = bank;
    m_terminalId = terminal;
    m_customer = std::move(buyer);
    m_sellerId = seller;
    m_discountPercent = percent;
    m_discountRial = percent ? 0 : discountRial;
    // Its totals come from the service again; the key stays.
    m_quote.reset();
    // The timer is started without `_changed`, so the sale keeps its key while its totals are
    // asked for.
    if (!m_disposed)
        m_quoteTimer.start();
    _notify();
}

void Till::_settle(bool recorded)
{
    m_inDoubt = false;
    // Waiting goods are taken out in every branch.
    std::vector<CartLine> waiting = std::exchange(m_waiting, {});
    if (recorded) {
        _emptyCart();
        m_lines = std::move(waiting);
    } else if (waiting.empty()) {
        // Example: cart {A×2} refused with waiting {A×1, B×1} becomes {A×3, B×1} under a new key.
        // With nothing waiting it returns before `_changed`, so the key stays.
        return; // refused as it was: the same key goes out again
    } else {
        for (const CartLine &line : waiting)
            merge(m_lines, line);
    }
    _changed();
}

void Till::_emptyCart()
{
    // Warehouse, method and payment destinations survive; they belong to the till, not the sale.
    m_lines.clear();
    m_customer.reset();
    m_sellerId.reset();
    m_discountRial = 0;
    m_discountPercent.reset();
}

void Till::clear()
{
    if (locked())
        return;
    _emptyCart();
    _changed();
}

void Till::hold()
{
    if (locked())
        return;
    if (m_lines.empty())
        return;
    // A held cart keeps lines, customer, seller and discount only. Ids only grow, so they stay
    // unique within this till.
    HeldCart cart;
    cart.id = ++m_lastHeldId;
    cart.lines = m_lines;
    cart.at = Clock::current().now();
    cart.customer = m_customer;
    cart.sellerId = m_sellerId;
    cart.discountRial = m_discountRial;
    cart.discountPercent = m_discountPercent;
    m_held.push_back(std::move(cart));
    // `clear` gives the till a new key, so the held cart's next sale gets its own key.
    clear();
}

void Till::resume(const HeldCart &cart)
{
    if (locked())
        return;
    const auto found = std::find_if(
        m_held.begin(), m_held.end(), [&cart](const HeldCart &held) { return held.id == cart.id; });
    if (found == m_held.end())
        return;
    // The chosen cart is removed before `hold` parks the current one, so the current cart is never
    // swapped with itself.
    HeldCart taken = std::move(*found);
    m_held.erase(found);
    hold();
    m_lines = std::move(taken.lines);
    m_customer = std::move(taken.customer);
    m_sellerId = taken.sellerId;
    m_discountRial = taken.discountRial;
    m_discountPercent = taken.discountPercent;
    _changed();
}

std::optional<HeldCart> Till::keepHeld(std::vector<HeldCart> carts)
{
    if (carts.empty())
        return std::nullopt;
    for (HeldCart &cart : carts) {
        // Incoming carts are renumbered so their ids cannot clash with carts held here.
        cart.id = ++m_lastHeldId;
        m_held.push_back(std::move(cart));
    }
    _notify();
    // A copy of the last cart added; the list is never empty here.
    return m_held.back();
}

void Till::dropHeld(const HeldCart &cart)
{
    // The cart may be one of ours, so its id is taken before the list moves.
    const quint64 id = cart.id;
    std::erase_if(m_held, [id](const HeldCart &held) { return held.id == id; });
    _notify();
}

void Till::dropSetup()
{
    // The chosen warehouse and account ids stay, so a later `adopt` keeps them.
    m_setup.reset();
    m_setupJson.reset();
    _notify();
}

void Till::dispose()
{
    m_quoteTimer.stop();
    // After this, `_changed`, `sell`, `priceHere` and `resumeDoubt` no longer start the timer, and
    // `_notify` emits nothing.
    m_disposed = true;
}

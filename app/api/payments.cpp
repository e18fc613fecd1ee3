/*
 * Builds one payment to or from a contact against an invoice and hands it to the journal, which
 * keeps it until the service answers for certain. `load` fetches the methods and accounts, picks
 * defaults, then runs `loadOpen` for the contact's open invoices and amount due. Setters rewrite
 * the draft and take a fresh client key. `resume` adopts a payment the journal still holds for the
 * invoice and locks the setters through `m_waiting`. `save` submits; afterwards `m_waiting`
 * follows whether the journal still holds the key, and the journal's signals keep the draft
 * current when a re-send of its own answers it.
 */
#include "payments.h"

#include "journal.h"

#include "format.h"
#include "pos_models.h"
#include "session.h"

#include <QPointer>

#include <exception>

namespace {

// The first option marked default wins, otherwise the first in the list. For example, A (not
// default) then B (default) gives B's id; an empty list gives none.
std::optional<qint64> preferred(const std::vector<Option> &options)
{
    for (const Option &option : options) {
        if (option.isDefault)
            return option.id;
    }
    if (options.empty())
        return std::nullopt;
    return options.front().id;
}

} // namespace

PaymentSetup PaymentSetup::fromJson(const json::Json &object)
{
    PaymentSetup setup;
    setup.methods = json::listOf(object, "methods", [](const json::Json &entry) {
        return KeyLabel {json::textForm(entry, "key"), json::textForm(entry, "label")};
    });
    setup.cashAccounts = Option::listFrom(object, "cash_accounts");
    setup.bankAccounts = Option::listFrom(object, "bank_accounts");
    setup.terminals = Option::listFrom(object, "terminals");
    setup.checkbooks = json::listOf(object, "checkbooks", [](const json::Json &entry) {
        return Checkbook {json::integer(entry, "bank_account_id"),
            json::requiredInteger(entry, "id"), json::textForm(entry, "name")};
    });
    return setup;
}

OpenInvoice OpenInvoice::fromJson(const json::Json &object)
{
    return {json::requiredInteger(object, "id"), json::textForm(object, "number"),
        json::textForm(object, "type_label"), json::optText(object, "date"),
        json::integer(object, "remaining_rial")};
}

// The message sits at the top of the reply, while the number, amounts and allocations are read
// from its nested `payment` object.
PaymentReceipt PaymentReceipt::fromJson(const json::Json &reply)
{
    PaymentReceipt receipt;
    receipt.message = json::textForm(reply, "message");
    const json::Json &payment = json::object(reply, "payment");
    receipt.number = json::textForm(payment, "number");
    receipt.amountRial = json::integer(payment, "amount_rial");
    receipt.onAccountRial = json::integer(payment, "on_account_rial");
    receipt.allocations = json::listOf(payment, "allocations", [](const json::Json &entry) {
        return Share {json::integer(entry, "amount_rial"), json::textForm(entry, "number")};
    });
    return receipt;
}

// Shares the amount over the invoices in their given order, each up to what it still owes. For
// example, 1,000,000 over remainders 600,000, 0 and 700,000 gives 600,000 to the first, skips the
// second and gives 400,000 to the third. What exceeds every remainder is not allocated, and an
// amount below 1 gives no allocations.
std::vector<Allocation> spread(qint64 amount, const std::vector<OpenInvoice> &invoices)
{
    std::vector<Allocation> allocations;
    qint64 left = amount;
    for (const OpenInvoice &invoice : invoices) {
        if (left < 1)
            break;
        const qint64 share = std::min(left, invoice.remainingRial);
        if (share > 0) {
            allocations.push_back({share, invoice.id});
            left -= share;
        }
    }
    return allocations;
}

// The draft's own invoice starts as the only one picked, and the draft starts under a new client
// key.
PaymentDraft::PaymentDraft(
    Session &session, Option contact, QString direction, qint64 invoiceId, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_contact(std::move(contact))
    , m_direction(std::move(direction))
    , m_invoiceId(invoiceId)
    , m_picked({invoiceId})
    , m_key(newSaleKey())
{
    Journal &journal = m_session.journal();
    // A waiting payment that the journal sends again by itself shows as being saved.
    connect(&journal, &Journal::changed, this, [this] {
        if (m_waiting && !m_saving)
            Q_EMIT changed();
    });
    // The waiting payment may be answered through a re-send of the journal's own.
    connect(&journal, &Journal::settled, this,
        [this](const JournalEntry &entry, const JournalAnswer &answer) {
            // While `save` is awaiting the journal, it handles the outcome itself once `submit`
            // returns.
            if (entry.key != m_key || m_saving)
                return;
            m_waiting = false;
            // A recorded payment is finished, so the next save gets a new key and counts as a
            // separate operation.
            if (answer.recorded)
                _newKey();
            Q_EMIT changed();
        });
}

QCoro::Task<> PaymentDraft::load()
{
    QPointer<PaymentDraft> self(this);
    const auto fetch = [](ApiClient &api) { return api.get(QStringLiteral("/payments/setup")); };
    const json::Json reply = co_await m_session.call(fetch);
    PaymentSetup setup = PaymentSetup::fromJson(reply);
    // The draft may have been destroyed while the request was out; nothing is set on it then. If
    // the fetch throws, the draft keeps its previous setup.
    if (!self)
        co_return;
    m_cashAccountId = preferred(setup.cashAccounts);
    m_bankAccountId = preferred(setup.bankAccounts);
    m_terminalId = preferred(setup.terminals);
    // A method already chosen is kept only if the service still offers it; otherwise the first
    // offered method replaces it.
    const bool offered = std::any_of(setup.methods.begin(), setup.methods.end(),
        [&](const KeyLabel &m) { return m.key == m_method; });
    if (!setup.methods.empty() && !offered)
        m_method = setup.methods.front().key;
    m_setup = std::move(setup);
    Q_EMIT changed();
    co_await loadOpen();
}

QCoro::Task<> PaymentDraft::loadOpen()
{
    QPointer<PaymentDraft> self(this);
    // Raised before the fetch so `canSave` stays false until the open invoices are known.
    m_loadingOpen = true;
    Q_EMIT changed();
    const QString path = QStringLiteral("/payments/open?direction=%1&contact_id=%2")
                             .arg(queryComponent(m_direction))
                             .arg(m_contact.id);
    const auto fetch = [path](ApiClient &api) { return api.get(path); };
    std::exception_ptr failure;
    try {
        const json::Json reply = co_await m_session.call(fetch);
        std::vector<OpenInvoice> open = json::listOf(reply, "invoices", &OpenInvoice::fromJson);
        const qint64 due = json::integer(reply, "due_rial");
        if (self) {
            m_openInvoices = std::move(open);
            m_dueRial = due;
            // Only an amount not yet set is seeded, with this invoice's remainder. `setAmount`
            // does nothing while a waiting payment is adopted.
            if (m_amountRial == 0) {
                for (const OpenInvoice &invoice : m_openInvoices) {
                    if (invoice.id == m_invoiceId) {
                        setAmount(invoice.remainingRial);
                        break;
                    }
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is cleared even when the fetch failed, and the failure is thrown again afterwards
    // so the caller still sees it.
    if (self) {
        m_loadingOpen = false;
        Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void PaymentDraft::setAmount(qint64 amountRial)
{
    // A waiting payment must go out again exactly as the journal kept it, so edits are ignored
    // while waiting.
    if (m_waiting)
        return;
    m_amountRial = amountRial;
    _changed();
}

void PaymentDraft::setMethod(const QString &key)
{
    if (m_waiting)
        return;
    m_method = key;
    _changed();
}

void PaymentDraft::setDestination(
    std::optional<qint64> cash, std::optional<qint64> bank, std::optional<qint64> terminal)
{
    if (m_waiting)
        return;
    if (cash)
        m_cashAccountId = cash;
    if (bank)
        m_bankAccountId = bank;
    if (terminal)
        m_terminalId = terminal;
    _changed();
}

void PaymentDraft::setCheque(std::optional<QString> due, std::optional<QString> sayadi,
    std::optional<QString> bank, std::optional<qint64> checkbook)
{
    if (m_waiting)
        return;
    if (due)
        m_chequeDue = *due;
    if (sayadi)
        m_chequeSayadi = *sayadi;
    if (bank)
        m_chequeBank = *bank;
    if (checkbook)
        m_checkbookId = checkbook;
    _changed();
}

void PaymentDraft::setReference(const QString &text)
{
    if (m_waiting)
        return;
    // A new reference also gets a new key, but unlike the other setters it emits no `changed`.
    m_reference = text;
    _newKey();
}

// Keeps the order of the open list, which decides which invoices `spread` pays first. A picked id
// that is not among the open invoices is left out.
std::vector<OpenInvoice> PaymentDraft::chosen() const
{
    std::vector<OpenInvoice> out;
    for (const OpenInvoice &invoice : m_openInvoices) {
        if (m_picked.contains(invoice.id))
            out.push_back(invoice);
    }
    return out;
}

// The checkbook matching `m_checkbookId` is used, otherwise the first one. There is none without a
// setup or without checkbooks.
std::optional<Checkbook> PaymentDraft::_book() const
{
    if (!m_setup || m_setup->checkbooks.empty())
        return std::nullopt;
    for (const Checkbook &book : m_setup->checkbooks) {
        if (m_checkbookId && book.id == *m_checkbookId)
            return book;
    }
    return m_setup->checkbooks.front();
}

json::Json PaymentDraft::body() const
{
    json::Json body = {{"client_key", json::toStd(m_key)}, {"direction", json::toStd(m_direction)},
        {"contact_id", m_contact.id}, {"amount_rial", m_amountRial},
        {"method", json::toStd(m_method)}};
    // Which destination goes in depends on the method: a cash account, a bank account for card and
    // transfer, or a terminal for pos. A destination that is not known goes in as null.
    if (m_method == QLatin1String("cash"))
        body["account_id"] = json::orNull(m_cashAccountId);
    else if (m_method == QLatin1String("card") || m_method == QLatin1String("bank_transfer"))
        body["account_id"] = json::orNull(m_bankAccountId);
    else if (m_method == QLatin1String("pos"))
        body["terminal_id"] = json::orNull(m_terminalId);
    else if (m_method == QLatin1String("cheque")) {
        // The due date always goes in, even when empty, while the sayadi number goes in only when
        // given. A received cheque may name its bank; a paid one names the checkbook and that
        // book's bank account.
        body["cheque_due_date"] = json::toStd(format::latinDigits(m_chequeDue.trimmed()));
        const QString sayadi = format::latinDigits(m_chequeSayadi.trimmed());
        if (!sayadi.isEmpty())
            body["cheque_sayadi"] = json::toStd(sayadi);
        if (m_direction == QLatin1String("receive")) {
            const QString bank = m_chequeBank.trimmed();
            if (!bank.isEmpty())
                body["cheque_bank"] = json::toStd(bank);
        } else if (m_direction == QLatin1String("pay")) {
            if (const std::optional<Checkbook> book = _book()) {
                body["checkbook_id"] = book->id;
                body["account_id"] = book->bankId;
            }
        }
    }
    body["mode"] = json::toStd(m_mode);
    json::Json allocations = json::Json::array();
    // The allocations are derived from the current amount each time the body is built, so they
    // always match `amount_rial`.
    for (const Allocation &allocation : spread(m_amountRial, chosen()))
        allocations.push_back(
            {{"invoice_id", allocation.invoiceId}, {"amount_rial", allocation.amount}});
    body["allocations"] = std::move(allocations);
    const QString reference = m_reference.trimmed();
    if (!reference.isEmpty())
        body["reference"] = json::toStd(reference);
    return body;
}

bool PaymentDraft::saving() const
{
    // Also true while the journal has this key out on a re-send of its own, so a second request is
    // not started.
    return m_saving || m_session.journal().out(m_key);
}

bool PaymentDraft::canSave() const
{
    // Allocations are made from the open invoices: without them the whole amount would land on
    // the contact's account while the invoice stays unpaid.
    return m_setup && !m_loadingOpen && !saving();
}

void PaymentDraft::resume()
{
    // Only a payment that the journal keeps for this draft's invoice is adopted. The key and the
    // fields read back from its body replace the draft's own.
    const std::optional<JournalEntry> kept
        = m_session.journal().waitingFor(Journal::payment, m_invoiceId);
    if (!kept)
        return;
    const json::Json &body = kept->body;
    m_key = kept->key;
    m_amountRial = json::integer(body, "amount_rial");
    m_method = json::text(body, "method");
    m_mode = json::text(body, "mode");
    m_reference = json::text(body, "reference");
    m_picked.clear();
    // The picked invoices are rebuilt from the kept allocations, so `chosen` shows what that
    // request shares out.
    for (const json::Json &allocation : json::list(body, "allocations"))
        m_picked.insert(json::integer(allocation, "invoice_id"));
    m_waiting = true;
    Q_EMIT changed();
}

QCoro::Task<PaymentReceipt> PaymentDraft::save()
{
    QPointer<PaymentDraft> self(this);
    Journal &journal = m_session.journal();
    m_saving = true;
    Q_EMIT changed();
    JournalEntry entry;
    entry.key = m_key;
    entry.kind = Journal::payment;
    entry.path = QStringLiteral("/payments");
    entry.body = body();
    entry.invoiceId = m_invoiceId;
    entry.amount = m_amountRial;
    // The invoice's number is taken from the open list only when it is there and not empty, so
    // that a waiting entry can be shown to a person.
    for (const OpenInvoice &invoice : m_openInvoices)
        if (invoice.id == m_invoiceId && !invoice.number.isEmpty())
            entry.invoiceNumber = invoice.number;
    std::exception_ptr failure;
    PaymentReceipt receipt;
    try {
        // A payment that waits is the journal's already: the very same request goes out again.
        const json::Json reply = co_await journal.submit(std::move(entry));
        receipt = PaymentReceipt::fromJson(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_saving = false;
        // After a failure the journal may still hold the entry, and then the draft locks to it as
        // a waiting payment.
        m_waiting = journal.holds(m_key);
        // The key is renewed only on success; after a failure the same key stays, so a retry is
        // the same operation rather than a second payment.
        if (!failure)
            _newKey();
        Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return receipt;
}

void PaymentDraft::_changed()
{
    _newKey();
    Q_EMIT changed();
}

// Every change to the request gets a new key, so a kept key never goes out with a body other than
// the one it was kept with.
void PaymentDraft::_newKey()
{
    m_key = newSaleKey();
}

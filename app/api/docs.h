#pragma once

#include "invoices.h"
#include "journal.h"
#include "json.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

class ApiClient;

// The PDF came, but could not be written to the temporary folder.
class FileWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Which way money for an invoice still goes: in from the customer, or out to the supplier.
enum class SettleDirection { receive, pay };

QString directionKey(SettleDirection direction); // "receive" or "pay"

// The document operations on an invoice: they call the ApiClient directly, so a rejected
// sign-in comes back as a message and does not end the session.
class Docs
{
public:
    explicit Docs(ApiClient &api)
        : m_api(api)
    {
    }

    // Writes the invoice's PDF, flushed, to "{name}.pdf" in the temporary folder (an older file
    // of that name is overwritten) and returns its path. The name comes partly from the service,
    // so characters that could leave the folder are replaced. FileWriteError when not written.
    QCoro::Task<QString> invoicePdf(qint64 id, QString name);
    // The service's message.
    QCoro::Task<QString> voidInvoice(qint64 id, std::optional<QString> handling, QString reason);

    // Which way money for an invoice of this type goes; none for a type that is not settled.
    static std::optional<SettleDirection> directionOf(const QString &type);
    // The direction the invoice may be settled in by a user holding `canCreatePayments`, or
    // none: only sales, purchases and their returns, with a contact and at least 1 rial owed.
    static std::optional<SettleDirection> _settleable(
        const InvoiceSummary &invoice, bool canCreatePayments);

    // Whether a void may be sent: a reason that is not blank, and a way to handle the money when
    // the service offers any.
    enum class VoidCheck { ready, noReason, noHandling };
    static VoidCheck checkVoid(const std::vector<KeyLabel> &offered,
        const std::optional<QString> &handling, const QString &reason);
    static json::Json voidBody(const std::optional<QString> &handling, const QString &reason);
    // Why the invoice may not be voided while a return or payment of it waits on this computer;
    // none when nothing waits. Voided first, the waiting money would be refused and lost sight of.
    static std::optional<QString> voidWaiting(const Journal &journal, qint64 invoiceId);
    static QString fileName(const QString &name); // "{name}.pdf", safe as one file name

private:
    ApiClient &m_api;
};

// What the return screen edits: a quantity per returnable line, whether money changes hands and
// through which account. Every edit renews the client key. A return that was sent and not
// answered waits in the journal: taken back with `resume`, it is the very same return, and
// nothing in it can change until the service has answered.
class ReturnDraft
{
public:
    explicit ReturnDraft(const InvoiceDetail &detail);

    const std::vector<InvoiceLineView> &lines() const { return m_lines; } // returnable, in order
    QString quantity(qint64 lineId) const { return m_qty.value(lineId); }
    bool refund() const { return m_refund; }
    // True when the refund cannot be switched off: a walk-in customer's sale.
    bool refundLocked() const { return m_refundLocked; }
    std::optional<qint64> account() const { return m_account; }
    const QString &key() const { return m_key; }
    // A return sent and not yet answered: the draft is its journal entry's, and holds still.
    bool waiting() const { return m_waiting; }
    // The journal's path for a return of this invoice.
    static QString path(qint64 invoiceId);

    void setQuantity(qint64 lineId, const QString &text);
    void setRefund(bool refund);
    void setAccount(std::optional<qint64> accountId);
    // Takes back a return that waits in the journal from the body it was sent with.
    void resume(const json::Json &body);
    // The journal kept (true) or let go of (false) the return that was sent.
    void setWaiting(bool waiting) { m_waiting = waiting; }
    // After a recorded return: the next one is a new request.
    void renewKey();

    // What the typed quantities are worth: each line's share of its total, tax included, as
    // the service prices a return.
    qint64 amountRial() const;
    // Why the quantities cannot be sent as typed: one holds a separator that is no decimal
    // point ("1,5" could be fifteen). None when they can.
    std::optional<QString> refusal() const;
    // The request body, or none when no line has a quantity above 0.
    std::optional<json::Json> body() const;
    // The return as the journal keeps and sends it; none when `body` is none.
    std::optional<JournalEntry> entry(qint64 invoiceId) const;

private:
    std::vector<InvoiceLineView> m_lines;
    std::optional<QString> m_number; // the invoice's
    QMap<qint64, QString> m_qty;
    bool m_refund = false;
    bool m_refundLocked = false;
    std::optional<qint64> m_account;
    QString m_key;
    bool m_waiting = false;
};

#pragma once

#include "invoices.h"
#include "json.h"
#include "models.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class Session;

struct Checkbook
{
    qint64 bankId = 0; // the bank account its cheques are drawn on
    qint64 id = 0;
    QString name;
};

// The choices the service offers for a payment (GET /payments/setup).
struct PaymentSetup
{
    std::vector<KeyLabel> methods;
    std::vector<Option> cashAccounts;
    std::vector<Option> bankAccounts;
    std::vector<Option> terminals;
    std::vector<Checkbook> checkbooks;

    static PaymentSetup fromJson(const json::Json &object);
};

// A contact's invoice that still owes money.
struct OpenInvoice
{
    qint64 id = 0;
    QString number;
    QString typeLabel;
    std::optional<QString> date;
    qint64 remainingRial = 0;

    static OpenInvoice fromJson(const json::Json &object);
};

struct Allocation
{
    qint64 amount = 0;
    qint64 invoiceId = 0;
    bool operator==(const Allocation &) const = default;
};

// What the service says it recorded.
struct PaymentReceipt
{
    struct Share
    {
        qint64 amount = 0;
        QString number;
    };

    QString message;
    QString number;
    qint64 amountRial = 0;
    qint64 onAccountRial = 0; // what stayed on the contact's account
    std::vector<Share> allocations;

    static PaymentReceipt fromJson(const json::Json &reply);
};

// Spreads `amount` over the invoices in the order given, each up to what it still owes. The
// allocations never add up to more than `amount`; the rest stays on the contact's account.
std::vector<Allocation> spread(qint64 amount, const std::vector<OpenInvoice> &invoices);

// One payment to or from an invoice's contact while it is composed. Every change of the payment
// renews the client key. A saved payment goes through the journal: one without a definite answer
// waits there under its key, is taken back with `resume` when the screen opens again, and holds
// still until the service has answered. Notifies `changed` after every change.
class PaymentDraft : public QObject
{
    Q_OBJECT
public:
    PaymentDraft(Session &session, Option contact, QString direction, qint64 invoiceId,
        QObject *parent = nullptr);

    const QString &direction() const { return m_direction; }
    const Option &contact() const { return m_contact; }
    qint64 invoiceId() const { return m_invoiceId; }
    const std::optional<PaymentSetup> &setup() const { return m_setup; }
    const std::vector<OpenInvoice> &openInvoices() const { return m_openInvoices; }
    qint64 dueRial() const { return m_dueRial; }
    bool loadingOpen() const { return m_loadingOpen; }
    const QString &mode() const { return m_mode; }
    qint64 amountRial() const { return m_amountRial; }
    const QString &method() const { return m_method; }
    std::optional<qint64> cashAccountId() const { return m_cashAccountId; }
    std::optional<qint64> bankAccountId() const { return m_bankAccountId; }
    std::optional<qint64> terminalId() const { return m_terminalId; }
    const QString &reference() const { return m_reference; }
    const QString &chequeDue() const { return m_chequeDue; }
    const QString &chequeSayadi() const { return m_chequeSayadi; }
    const QString &chequeBank() const { return m_chequeBank; }
    std::optional<qint64> checkbookId() const { return m_checkbookId; }
    bool saving() const;
    const QString &key() const { return m_key; }
    // Sent and not yet answered: the draft is its journal entry's, and holds still.
    bool waiting() const { return m_waiting; }
    // A save may start: the choices and the open invoices are in, and nothing is out.
    bool canSave() const;
    // Takes back the payment of this invoice that waits in the journal, if there is one.
    void resume();

    // The choices, then the contact's open invoices.
    QCoro::Task<> load();
    QCoro::Task<> loadOpen();

    void setAmount(qint64 amountRial);
    void setMethod(const QString &key);
    void setDestination(
        std::optional<qint64> cash, std::optional<qint64> bank, std::optional<qint64> terminal);
    void setCheque(std::optional<QString> due, std::optional<QString> sayadi,
        std::optional<QString> bank, std::optional<qint64> checkbook);
    void setReference(const QString &text);

    // The open invoices the amount goes to, in the service's order.
    std::vector<OpenInvoice> chosen() const;
    // The body `save` sends.
    json::Json body() const;
    QCoro::Task<PaymentReceipt> save();

Q_SIGNALS:
    void changed();

private:
    std::optional<Checkbook> _book() const;
    void _changed();
    void _newKey();

    Session &m_session;
    Option m_contact;
    QString m_direction;
    qint64 m_invoiceId;
    std::optional<PaymentSetup> m_setup;
    std::vector<OpenInvoice> m_openInvoices;
    qint64 m_dueRial = 0;
    bool m_loadingOpen = false;
    QString m_mode = QStringLiteral("invoices");
    QSet<qint64> m_picked;
    qint64 m_amountRial = 0;
    QString m_method = QStringLiteral("cash");
    std::optional<qint64> m_cashAccountId;
    std::optional<qint64> m_bankAccountId;
    std::optional<qint64> m_terminalId;
    QString m_reference;
    QString m_chequeDue;
    QString m_chequeSayadi;
    QString m_chequeBank;
    std::optional<qint64> m_checkbookId;
    bool m_saving = false;
    bool m_waiting = false;
    QString m_key;
};

#pragma once

#include "json.h"
#include "models.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class Session;

// The full invoice records. Immutable; a member of a type its rule does not allow makes the
// whole record unreadable (json::FormatError), which reaches the caller.

// A (key, label) choice sent by the service: an invoice type, a way to handle money on voiding.
struct KeyLabel
{
    QString key;
    QString label;

    static KeyLabel fromJson(const json::Json &entry); // a missing member reads as "null"
    bool operator==(const KeyLabel &) const = default;
};

struct InvoiceLineView
{
    qint64 lineId = 0;
    double returnableQty = 0;
    QString name;
    std::optional<QString> description;
    std::optional<QString> unit;
    double qty = 0;
    double returnedQty = 0;
    qint64 unitPriceRial = 0;
    qint64 totalRial = 0;

    static InvoiceLineView fromJson(const json::Json &object);
};

// What the service allows to be done with an invoice.
struct InvoiceActions
{
    bool canReturn = false;
    bool canVoid = false;
    std::optional<QString> voidRefusal; // why it cannot be voided
    std::vector<KeyLabel> voidHandling;
    bool canPdf = false;
    std::vector<Option> refundAccounts;
    bool refundByDefault = false;
    bool walkIn = false;

    static InvoiceActions fromJson(const json::Json &object);
};

struct InvoicePayment
{
    std::optional<QString> account;
    qint64 amountRial = 0;
    std::optional<QString> date;
    std::optional<QString> method;

    static InvoicePayment fromJson(const json::Json &object);
};

// GET /invoices/{id}: the reply object itself is the invoice.
struct InvoiceDetail
{
    InvoiceSummary summary;
    std::optional<QString> dueDate;
    std::optional<QString> notes;
    std::vector<InvoiceLineView> lines;
    qint64 subtotalRial = 0;
    qint64 discountRial = 0;
    qint64 vatRial = 0;
    qint64 shippingRial = 0;
    InvoiceActions actions;
    std::vector<InvoicePayment> payments;
    // Money paid back for this invoice (a return's refund, a void's), and for a void invoice
    // what became of the money it had been paid: members a service may leave out, when none.
    std::vector<InvoicePayment> refunds;
    std::optional<QString> voidMoney;

    static InvoiceDetail fromJson(const json::Json &object);
};

// One page of GET /invoices.
struct InvoicePage
{
    std::vector<KeyLabel> types;
    std::vector<InvoiceSummary> invoices;
    bool hasMore = false;

    static InvoicePage fromJson(const json::Json &object);
};

// The invoice requests, through the session's call so that a rejected sign-in ends the session.
namespace invoices {

// "/invoices?page=P&type=sale", then "&q=" and the search (trimmed, Latin digits,
// percent-encoded) only when there is something to search for. Pages count from 1.
QString pagePath(int page, const QString &search);
QString detailPath(qint64 id);
QString pdfPath(qint64 id);

QCoro::Task<InvoicePage> page(Session &session, int page, QString search);
QCoro::Task<InvoiceDetail> detail(Session &session, qint64 id);
QCoro::Task<QByteArray> pdf(Session &session, qint64 id); // the A4 document

} // namespace invoices

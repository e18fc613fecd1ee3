#pragma once

#include <QString>

#include <optional>
#include <vector>

struct InvoiceDetail;

struct ReceiptLine
{
    QString name;
    double qty = 0;
    std::optional<QString> unit;
    qint64 total = 0; // rials: the line's amount
};

// Everything a receipt shows. Amounts in rials; formatting belongs to the layout.
struct ReceiptData
{
    QString shop;
    QString title;
    std::optional<QString> number;
    QString date; // as the service writes it, or a time; may be empty
    std::vector<ReceiptLine> lines;
    qint64 subtotal = 0;
    qint64 discount = 0;
    qint64 vat = 0;
    qint64 total = 0;
    std::optional<QString> customer;
    std::optional<QString> cashier;
    std::optional<QString> method;
    std::optional<qint64> tendered;
    bool reprint = false;
    bool voided = false; // a void invoice's reprint says so at the top: it proves no sale
    bool provisional = false; // made without the service: no invoice yet

    static inline const QString saleTitle = QStringLiteral("فاکتور فروش");
    static inline const QString provisionalTitle = QStringLiteral("رسید موقت");
    // clang-format off
    static inline const QString provisionalNote = QStringLiteral("این رسید پس از وصل شدن اینترنت به فاکتور تبدیل می‌شود.");
    // clang-format on
    static inline const QString voidedHeading
        = QStringLiteral("باطل شده — سند فروش یا برگشت پول نیست");

    // A reprint of a recorded invoice.
    static ReceiptData fromInvoice(
        const InvoiceDetail &detail, std::optional<QString> cashier, QString shop);
};

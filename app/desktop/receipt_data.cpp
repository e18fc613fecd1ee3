#include "receipt_data.h"

#include "api/invoices.h"

ReceiptData ReceiptData::fromInvoice(
    const InvoiceDetail &detail, std::optional<QString> cashier, QString shop)
{
    const InvoiceSummary &invoice = detail.summary;
    ReceiptData data;
    data.shop = std::move(shop);
    data.title = invoice.typeLabel.isEmpty() ? saleTitle : invoice.typeLabel;
    data.number = invoice.number;
    data.date = invoice.date.value_or(QString());
    data.lines.reserve(detail.lines.size());
    for (const InvoiceLineView &line : detail.lines)
        data.lines.push_back({line.name, line.qty, line.unit, line.totalRial});
    data.subtotal = detail.subtotalRial;
    data.discount = detail.discountRial;
    data.vat = detail.vatRial;
    data.total = invoice.totalRial;
    data.customer = invoice.contact;
    data.cashier = std::move(cashier);
    if (!detail.payments.empty())
        data.method = detail.payments.front().method;
    data.reprint = true;
    return data;
}

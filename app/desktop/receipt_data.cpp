#include "receipt_data.h"

#include "api/invoices.h"
#include "format.h"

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
    // The lines as the sale's receipt showed them: price times quantity, before the discount and
    // the tax that the figures below them take off and add. Whatever rounding the service did
    // lands on the last line, so that the lines add up to the subtotal.
    qint64 sum = 0;
    for (const InvoiceLineView &line : detail.lines) {
        const qint64 gross = format::clampedRound(double(line.unitPriceRial) * line.qty);
        sum = format::clampedPlus(sum, gross);
        data.lines.push_back({line.name, line.qty, line.unit, gross});
    }
    if (!data.lines.empty() && sum != detail.subtotalRial)
        data.lines.back().total = format::clampedPlus(
            data.lines.back().total, format::clampedMinus(detail.subtotalRial, sum));
    data.subtotal = detail.subtotalRial;
    data.discount = detail.discountRial;
    data.vat = detail.vatRial;
    data.total = invoice.totalRial;
    data.customer = invoice.contact;
    data.cashier = std::move(cashier);
    if (!detail.payments.empty())
        data.method = detail.payments.front().method;
    data.reprint = true;
    data.voided = invoice.status == QLatin1String("void");
    return data;
}

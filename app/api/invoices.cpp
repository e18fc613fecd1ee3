/*
 * Reads the service's invoice JSON into the view structs and fetches invoice pages, details and
 * PDFs through the session. Each fromJson reads its own fields with the json helpers and hands
 * nested objects and lists to the matching fromJson. The path helpers build the URLs, and the
 * coroutines pass a fetch lambda to Session::call and parse the result.
 */
#include "invoices.h"

#include "format.h"
#include "pos_models.h"
#include "session.h"

KeyLabel KeyLabel::fromJson(const json::Json &entry)
{
    // When key or label is absent, textForm is given the text "null" to fall back on, not an empty
    // one.
    const QString absent = QStringLiteral("null");
    return {json::textForm(entry, "key", absent), json::textForm(entry, "label", absent)};
}

// qty and returnableQty are read as reals, so partial quantities come through as sent. ReturnDraft
// prices a partial return from qty and totalRial.
InvoiceLineView InvoiceLineView::fromJson(const json::Json &object)
{
    InvoiceLineView line;
    line.lineId = json::integer(object, "line_id");
    line.returnableQty = json::real(object, "returnable_qty");
    line.name = json::textForm(object, "name");
    line.description = json::optText(object, "description");
    line.unit = json::optText(object, "unit");
    line.qty = json::real(object, "qty");
    line.returnedQty = json::real(object, "returned_qty");
    line.unitPriceRial = json::integer(object, "unit_price_rial");
    // Not kept, but a wrong type still means the line cannot be trusted.
    json::optReal(object, "discount_rial");
    json::optReal(object, "vat_rial");
    line.totalRial = json::integer(object, "total_rial");
    return line;
}

// walkIn, refundByDefault and refundAccounts decide how ReturnDraft starts its refund and account.
InvoiceActions InvoiceActions::fromJson(const json::Json &object)
{
    InvoiceActions actions;
    actions.canReturn = json::flag(object, "can_return");
    actions.canVoid = json::flag(object, "can_void");
    actions.voidRefusal = json::optText(object, "void_refusal");
    actions.voidHandling = json::listOf(object, "void_handling", &KeyLabel::fromJson);
    actions.canPdf = json::flag(object, "can_pdf");
    actions.refundAccounts = Option::listFrom(object, "refund_accounts");
    actions.refundByDefault = json::flag(object, "refund_by_default");
    actions.walkIn = json::flag(object, "walk_in");
    return actions;
}

InvoicePayment InvoicePayment::fromJson(const json::Json &object)
{
    return {json::optText(object, "account"), json::integer(object, "amount_rial"),
        json::optText(object, "date"), json::optText(object, "method")};
}

// The summary is read from the same top-level object as the detail's own fields. The totals come
// from the nested "totals" object, and the actions from "actions". Payments and refunds share one
// record shape.
InvoiceDetail InvoiceDetail::fromJson(const json::Json &object)
{
    InvoiceDetail detail;
    detail.summary = InvoiceSummary::fromJson(object);
    detail.dueDate = json::optText(object, "due_date");
    detail.notes = json::optText(object, "notes");
    detail.lines = json::listOf(object, "lines", &InvoiceLineView::fromJson);
    const json::Json &totals = json::object(object, "totals");
    detail.subtotalRial = json::integer(totals, "subtotal_rial");
    detail.discountRial = json::integer(totals, "discount_rial");
    detail.vatRial = json::integer(totals, "vat_rial");
    detail.shippingRial = json::integer(totals, "shipping_rial");
    detail.actions = InvoiceActions::fromJson(json::object(object, "actions"));
    detail.payments = json::listOf(object, "payments", &InvoicePayment::fromJson);
    detail.refunds = json::listOf(object, "refunds", &InvoicePayment::fromJson);
    detail.voidMoney = json::optText(object, "void_money");
    return detail;
}

// The invoices themselves are under "data", next to the type labels and the has_more flag.
InvoicePage InvoicePage::fromJson(const json::Json &object)
{
    InvoicePage page;
    page.types = json::listOf(object, "types", &KeyLabel::fromJson);
    page.invoices = json::listOf(object, "data", &InvoiceSummary::fromJson);
    page.hasMore = json::flag(object, "has_more");
    return page;
}

namespace invoices {

// The type is always sale. The search is trimmed and its digits made Latin before encoding, and an
// empty result adds no q at all. For example, page 2 with search " 12 " gives
// /invoices?page=2&type=sale&q=12.
QString pagePath(int page, const QString &search)
{
    QString path = QStringLiteral("/invoices?page=%1&type=sale").arg(page);
    const QString query = format::latinDigits(search.trimmed());
    if (!query.isEmpty())
        path += QStringLiteral("&q=") + queryComponent(query);
    return path;
}

QString detailPath(qint64 id)
{
    return QStringLiteral("/invoices/%1").arg(id);
}

QString pdfPath(qint64 id)
{
    return detailPath(id) + QStringLiteral("/pdf");
}

// The path is computed once and captured by value, so the lambda handed to Session::call holds its
// own copy. The reply is parsed only after the call returns.
QCoro::Task<InvoicePage> page(Session &session, int page, QString search)
{
    const QString path = pagePath(page, search);
    const auto fetch = [path](ApiClient &api) { return api.get(path); };
    const json::Json reply = co_await session.call(fetch);
    co_return InvoicePage::fromJson(reply);
}

QCoro::Task<InvoiceDetail> detail(Session &session, qint64 id)
{
    const QString path = detailPath(id);
    const auto fetch = [path](ApiClient &api) { return api.get(path); };
    const json::Json reply = co_await session.call(fetch);
    co_return InvoiceDetail::fromJson(reply);
}

// Unlike Docs::invoicePdf, this goes through the session and returns the raw bytes without writing
// them anywhere.
QCoro::Task<QByteArray> pdf(Session &session, qint64 id)
{
    const QString path = pdfPath(id);
    const auto fetch = [path](ApiClient &api) { return api.bytes(path); };
    co_return co_await session.call(fetch);
}

} // namespace invoices

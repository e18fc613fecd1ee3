#pragma once

#include "db.h"
#include "util.h"

#include <optional>
#include <string>
#include <vector>

namespace sandbox {

struct PricedLine
{
    std::int64_t variantId = 0;
    std::string name;
    std::optional<std::string> unit;
    double qty = 0;
    std::int64_t unitPriceRial = 0;
    std::int64_t grossRial = 0; // unit price times quantity
    std::int64_t discountRial = 0; // this line's share of the cart discount
    std::int64_t vatRial = 0;
    std::int64_t totalRial = 0;
    std::optional<std::int64_t> parentLineId;
};

struct Priced
{
    std::vector<PricedLine> lines;
    std::int64_t subtotalRial = 0;
    std::int64_t discountRial = 0;
    std::int64_t vatRial = 0;
    std::int64_t totalRial = 0;
};

constexpr int kVatPercent = 10;

// Prices a cart body ("lines", "discount_percent" or "discount_rial"); refuses bad input with 422.
// `markupPercent` raises every unit price above the list's.
Priced priceCart(Db &db, const json &body, double markupPercent = 0);
// Spreads a discount over the lines by their share of the subtotal, then adds VAT per line.
void settle(Priced &priced, std::int64_t discountRial);

struct NewInvoice
{
    std::string type; // sale, sale_return, purchase, purchase_return
    std::string status;
    std::string date;
    std::optional<std::int64_t> contactId;
    std::optional<std::int64_t> warehouseId;
    std::optional<std::int64_t> parentId;
    std::optional<std::int64_t> shiftId;
    std::optional<std::int64_t> sellerId;
    std::optional<std::string> method;
    std::optional<std::string> notes;
    std::int64_t paidRial = 0;
};

std::int64_t insertInvoice(Db &db, const NewInvoice &invoice, const Priced &priced);
std::string nextNumber(Db &db, const std::string &series);
// Keeps "status" in step with what has been paid.
void refreshStatus(Db &db, std::int64_t invoiceId);

json summaryJson(Db &db, std::int64_t invoiceId);
json detailJson(Db &db, std::int64_t invoiceId);

std::string typeLabel(const std::string &type);
std::string methodLabel(const std::string &method);
std::string accountName(
    Db &db, std::optional<std::int64_t> accountId, std::optional<std::int64_t> terminalId);

// Records money against invoices; returns the payment id.
struct NewPayment
{
    std::string direction; // receive or pay
    std::optional<std::int64_t> contactId;
    std::string method;
    std::optional<std::int64_t> accountId;
    std::optional<std::int64_t> terminalId;
    std::int64_t amountRial = 0;
    std::int64_t onAccountRial = 0;
    std::string date;
    std::optional<std::string> reference;
    std::optional<std::string> chequeDueDate;
    std::optional<std::string> chequeSayadi;
    std::optional<std::string> chequeBank;
    std::optional<std::int64_t> checkbookId;
};
std::int64_t insertPayment(Db &db, const NewPayment &payment,
    const std::vector<std::pair<std::int64_t, std::int64_t>> &allocations);

// Stock moves by delta in a warehouse; the good's change marker moves with it.
void moveStock(Db &db, std::int64_t variantId, std::int64_t warehouseId, double delta);

// Idempotency: a stored reply for a client key, or none. A key belongs to the user who sent it
// first: another user's request under it is refused with 409.
std::optional<std::pair<int, std::string>> storedReply(
    Db &db, const std::string &scope, const std::string &key, std::int64_t userId);
void storeReply(Db &db, const std::string &scope, const std::string &key, std::int64_t userId,
    int status, const std::string &body);

} // namespace sandbox

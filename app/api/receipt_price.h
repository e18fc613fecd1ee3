#pragma once

#include "json.h"
#include "pos_models.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// A sale made without the service, priced again by the service before it is posted: the shop
// honours the total its temporary receipt printed, so a service total above it is taken off as
// a discount on the sale.
struct HonouredPrice
{
    json::Json body; // the sale request with the discount that brings it to `total`
    qint64 served = 0; // the service's total for the cart as it was sold
    qint64 total = 0; // what the service's last quote gives for `body`
    qint64 discount = 0; // the whole discount of `body`, in rials
};

// Asks the service for a quote of a cart body; errors propagate.
using QuoteCall = std::function<QCoro::Task<Quote>(json::Json)>;

// The members of a sale request that a quote prices.
json::Json quotedPart(const json::Json &saleBody);

// Quotes the sale request `body`. When the service's total is not above `shown`, none: the sale
// goes as it is. Otherwise the request with the `discount_rial` whose quoted total equals
// `shown`, or where the service's rounding cannot give that total, the nearest total below it.
// The last quote asked is the one for the request returned. ApiException and json::FormatError
// of a quote propagate.
QCoro::Task<std::optional<HonouredPrice>> honourShown(
    json::Json body, qint64 shown, QuoteCall quote);

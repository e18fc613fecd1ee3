#include "receipt_price.h"

#include <algorithm>
#include <limits>

namespace {

// Quotes at most this many discounts: the first guess is usually exact or one rial off.
constexpr int quoteLimit = 12;

json::Json withDiscount(json::Json body, qint64 discount)
{
    body.erase("discount_percent");
    body.erase("discount_rial");
    json::Json priced = json::Json::object();
    // The discount sits where the cart body puts it: after the lines.
    for (auto &[name, value] : body.items()) {
        priced[name] = value;
        if (name == "lines")
            priced["discount_rial"] = discount;
    }
    if (!priced.contains("discount_rial"))
        priced["discount_rial"] = discount;
    return priced;
}

// The discount that moves `total` (at `discount`) to `shown`, by the share of tax the first
// quote showed: `gross` of total per `net` of taxed amount.
qint64 guessFrom(qint64 discount, qint64 total, qint64 shown, qint64 net, qint64 gross)
{
    const __int128 gap = __int128(total) - shown;
    __int128 step = gap * net / gross;
    if (gap > 0 && step * gross < gap * net)
        ++step; // above the receipt: the next rial up
    if (step == 0)
        step = gap > 0 ? 1 : -1;
    const __int128 next = __int128(discount) + step;
    return qint64(std::clamp<__int128>(next, 0, std::numeric_limits<qint64>::max()));
}

} // namespace

json::Json quotedPart(const json::Json &saleBody)
{
    json::Json cart = json::Json::object();
    for (const char *name : {"warehouse_id", "lines", "discount_percent", "discount_rial"})
        if (saleBody.contains(name))
            cart[name] = saleBody[name];
    return cart;
}

QCoro::Task<std::optional<HonouredPrice>> honourShown(
    json::Json body, qint64 shown, QuoteCall quote)
{
    const json::Json cart = quotedPart(body);
    const Quote first = co_await quote(cart);
    if (first.totalRial <= shown || shown < 0)
        co_return std::nullopt;
    const qint64 net = first.subtotalRial - first.extraRial;
    if (net <= 0 || first.totalRial <= 0)
        co_return std::nullopt; // nothing left that a discount could lower

    // The quoted total falls as the discount grows. Looked for: the smallest discount whose
    // total is not above the receipt's, between the service's own (above) and the whole
    // subtotal.
    qint64 above = first.extraRial; // its total is above `shown`
    qint64 notAbove = first.subtotalRial;
    std::optional<std::pair<qint64, qint64>> best; // a quoted discount and its total
    qint64 guess = guessFrom(first.extraRial, first.totalRial, shown, net, first.totalRial);
    for (int asked = 0; asked < quoteLimit && notAbove - above > 1; ++asked) {
        if (guess <= above || guess >= notAbove)
            guess = above + (notAbove - above) / 2;
        const Quote got = co_await quote(withDiscount(cart, guess));
        if (got.totalRial <= shown) {
            notAbove = guess;
            best = {guess, got.totalRial};
            if (got.totalRial == shown)
                break;
        } else {
            above = guess;
        }
        guess = guessFrom(guess, got.totalRial, shown, net, first.totalRial);
    }
    if (!best || best->first != notAbove) {
        // The bound was never quoted itself: the last quote is the check of what is posted.
        const Quote got = co_await quote(withDiscount(cart, notAbove));
        if (got.totalRial > shown)
            co_return std::nullopt; // the service prices in a way no discount follows
        best = {notAbove, got.totalRial};
    }
    co_return HonouredPrice {
        withDiscount(std::move(body), best->first), first.totalRial, best->second, best->first};
}

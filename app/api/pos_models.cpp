/*
 * Turns the service's till JSON into PosSetup, PosItem and Quote values, and writes a PosItem back
 * to JSON. Quote::estimate and HeldCart::roughTotal price cart lines on this computer. They use
 * the same per-line rounding through format::clampedRound and sum with format::clampedPlus.
 * newSaleKey and quantityJson shape values for outgoing requests.
 */
#include "pos_models.h"

#include "format.h"

#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

PosSetup PosSetup::fromJson(const json::Json &object)
{
    PosSetup setup;
    setup.canSell = json::flag(object, "can_sell");
    setup.warehouses = Option::listFrom(object, "warehouses");
    setup.defaultWarehouseId = json::optInteger(object, "default_warehouse_id");
    setup.methods = json::listOf(object, "methods", [](const json::Json &entry) {
        return PayMethod {json::textForm(entry, "key"), json::textForm(entry, "label")};
    });
    setup.cashAccounts = Option::listFrom(object, "cash_accounts");
    setup.bankAccounts = Option::listFrom(object, "bank_accounts");
    setup.terminals = Option::listFrom(object, "terminals");
    setup.discountAllowed = json::flag(object, "discount_allowed");
    const json::Json &guest = json::object(object, "guest");
    setup.guest = Option {json::integer(guest, "id"), json::textForm(guest, "name"), false};
    setup.sellers = Option::listFrom(object, "sellers");
    setup.sellerLabel = json::textForm(object, "seller_label", QStringLiteral("فروشنده"));
    return setup;
}

PosItem PosItem::fromJson(const json::Json &object)
{
    PosItem item;
    item.variantId = json::requiredInteger(object, "variant_id");
    item.name = json::text(object, "name");
    item.sku = json::optText(object, "sku");
    item.barcode = json::optText(object, "barcode");
    // The main barcode goes in first, so addCode drops its repeat from the list: barcode "123"
    // with barcodes ["123", "456"] gives ["123", "456"].
    if (item.barcode)
        item.barcodes.append(*item.barcode);
    for (const json::Json &code : json::list(object, "barcodes")) {
        // A null entry names no code at all, so it does not become the text "null".
        if (code.is_null())
            continue;
        item.addCode(json::textForm(code));
    }
    item.unit = json::optText(object, "unit");
    item.priceRial = json::integer(object, "price_rial");
    item.stock = json::real(object, "stock");
    return item;
}

void PosItem::addCode(QString code)
{
    if (!barcodes.contains(code))
        barcodes.append(std::move(code));
}

json::Json PosItem::toJson() const
{
    json::Json codes = json::Json::array();
    for (const QString &code : barcodes)
        codes.push_back(json::toStd(code));
    json::Json object = json::Json::object();
    object["variant_id"] = variantId;
    object["name"] = json::toStd(name);
    object["sku"] = json::orNull(sku);
    object["barcode"] = json::orNull(barcode);
    object["barcodes"] = std::move(codes);
    object["unit"] = json::orNull(unit);
    object["price_rial"] = priceRial;
    object["stock"] = stock;
    return object;
}

Quote Quote::fromJson(const json::Json &object)
{
    return {json::integer(object, "subtotal_rial"), json::integer(object, "extra_rial"),
        json::integer(object, "vat_rial"), json::integer(object, "total_rial")};
}

Quote Quote::estimate(const std::vector<CartLine> &lines, std::optional<double> discountPercent,
    qint64 discountRial, double taxRate)
{
    Quote quote;
    quote.provisional = true;
    for (const CartLine &line : lines)
        quote.subtotalRial = format::clampedPlus(
            quote.subtotalRial, format::clampedRound(double(line.item.priceRial) * line.qty));
    // A percentage, when set, wins over the rial amount: 10% of a 200000 subtotal gives 20000,
    // whatever discountRial holds.
    const qint64 discount = discountPercent
        ? format::clampedRound(double(quote.subtotalRial) * *discountPercent / 100.0)
        : discountRial;
    // The discount is kept between zero and the subtotal, so `taxed` is never negative: 300000 off
    // a 200000 subtotal becomes 200000, leaving 0 to tax and 0 VAT.
    quote.extraRial = std::clamp<qint64>(discount, 0, quote.subtotalRial);
    const qint64 taxed = quote.subtotalRial - quote.extraRial;
    quote.vatRial = format::clampedRound(double(taxed) * taxRate);
    quote.totalRial = format::clampedPlus(taxed, quote.vatRial);
    return quote;
}

std::optional<double> Quote::taxRate() const
{
    const qint64 taxed = subtotalRial - extraRial;
    // With nothing taxed there is no rate to divide out; otherwise, for example, 9000 VAT on
    // 100000 taxed gives 0.09.
    if (taxed <= 0 || vatRial < 0)
        return std::nullopt;
    return double(vatRial) / double(taxed);
}

qint64 HeldCart::roughTotal() const
{
    qint64 sum = 0;
    for (const CartLine &line : lines)
        sum = format::clampedPlus(
            sum, format::clampedRound(double(line.item.priceRial) * line.qty));
    return sum;
}

QString newSaleKey()
{
    std::array<quint32, 4> words;
    // Four 32-bit words from the system generator give the 16 bytes, each word's lowest byte
    // first.
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    std::array<quint8, 16> bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = quint8(words[i / 4] >> (8 * (i % 4)));
    // Sets the version nibble to 4 and the top two bits of byte 8 to 10, the layout a version-4
    // UUID requires.
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);

    static constexpr char hex[] = "0123456789abcdef";
    QString key;
    key.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 split the 32 hex digits into groups of 8, 4, 4, 4 and
        // 12, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            key.append(QLatin1Char('-'));
        key.append(QLatin1Char(hex[bytes[i] >> 4]));
        key.append(QLatin1Char(hex[bytes[i] & 0x0F]));
    }
    return key;
}

json::Json quantityJson(double qty)
{
    // Below 9e15 a double holds every whole number exactly, so the cast loses nothing: 3.0 is sent
    // as 3, while 2.5 stays a real number.
    if (std::trunc(qty) == qty && std::abs(qty) < 9.0e15)
        return qint64(qty);
    return qty;
}

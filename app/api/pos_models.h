#pragma once

#include "api_exception.h"
#include "models.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A payment method the service offers: its key and the label shown for it.
struct PayMethod
{
    QString key;
    QString label;
    bool operator==(const PayMethod &) const = default;
};

// A sale on credit is booked to a customer of the service's; the others may be a walk-in's.
inline bool needsCustomer(const QString &methodKey)
{
    return methodKey == QLatin1String("credit");
}

// The till configuration handed out by GET /pos/setup.
struct PosSetup
{
    bool canSell = false;
    std::vector<Option> warehouses;
    std::optional<qint64> defaultWarehouseId;
    std::vector<PayMethod> methods;
    std::vector<Option> cashAccounts;
    std::vector<Option> bankAccounts;
    std::vector<Option> terminals;
    bool discountAllowed = false;
    Option guest;
    std::vector<Option> sellers;
    QString sellerLabel;

    static PosSetup fromJson(const json::Json &object);
};

// A sellable variant, as the till and the price list see it.
struct PosItem
{
    qint64 variantId = 0;
    QString name;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    QStringList barcodes; // the main barcode first, each code once
    std::optional<QString> unit;
    qint64 priceRial = 0;
    double stock = 0;

    static PosItem fromJson(const json::Json &object);
    json::Json toJson() const;
    // Adds a code to `barcodes` unless it is there already.
    void addCode(QString code);
    bool operator==(const PosItem &) const = default;
};

struct CartLine
{
    PosItem item;
    double qty = 1;
};

// The service's totals for a cart.
struct Quote
{
    qint64 subtotalRial = 0;
    qint64 extraRial = 0; // the discount, positive
    qint64 vatRial = 0;
    qint64 totalRial = 0;
    bool provisional = false; // worked out on this computer, not by the service

    static Quote fromJson(const json::Json &object);
    // Prices a cart on this computer: its lines at the price list's prices, the discount as
    // set, and tax at `taxRate` of what is left.
    static Quote estimate(const std::vector<CartLine> &lines, std::optional<double> discountPercent,
        qint64 discountRial, double taxRate);
    // Tax over the subtotal less the discount; none when nothing was left to tax.
    std::optional<double> taxRate() const;
    bool operator==(const Quote &) const = default;
};

// A cart put aside for later; `id` tells held carts apart within one till.
struct HeldCart
{
    quint64 id = 0;
    std::vector<CartLine> lines;
    QDateTime at;
    std::optional<Option> customer;
    std::optional<qint64> sellerId;
    qint64 discountRial = 0;
    std::optional<double> discountPercent;

    // Unit price times quantity per line, each rounded; no discount or tax: a hint for lists.
    qint64 roughTotal() const;
};

// A random version-4 UUID in its lower-case 8-4-4-4-12 text form.
QString newSaleKey();

// A whole number when it is one (3), a real number otherwise (2.5).
json::Json quantityJson(double qty);

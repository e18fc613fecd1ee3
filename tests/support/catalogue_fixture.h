/*
 * Builds price-list test data. goods makes a PosItem with a fixed unit, a stock of five and a
 * default price. cataloguePage wraps items as a JSON page with as_of, data and next keys, where
 * next is null on the last page. allItems reads a list back by index so it can be compared.
 */
#pragma once

#include "api/pos_models.h"

#include <QStringList>

#include <optional>
#include <vector>

// Every item of a price list, in its order.
template <typename List> QList<PosItem> allItems(const List &list)
{
    QList<PosItem> items;
    for (qsizetype i = 0; i < list.length(); ++i)
        items.append(list.item(i));
    return items;
}

// Goods and catalogue pages for the price-list suites.
inline PosItem goods(qint64 id, const QString &name, const QStringList &codes = {},
    std::optional<QString> sku = std::nullopt, qint64 price = 1000)
{
    PosItem item;
    item.variantId = id;
    item.name = name;
    item.sku = std::move(sku);
    // The first code becomes the single barcode while the whole list goes to barcodes; with no
    // codes, barcode keeps its default.
    if (!codes.isEmpty())
        item.barcode = codes.front();
    item.barcodes = codes;
    item.unit = QStringLiteral("عدد");
    item.priceRial = price;
    item.stock = 5;
    return item;
}

inline json::Json cataloguePage(
    const std::vector<PosItem> &items, std::optional<qint64> next, json::Json asOf = nullptr)
{
    json::Json data = json::Json::array();
    for (const PosItem &item : items)
        data.push_back(item.toJson());
    json::Json page = json::Json::object();
    page["as_of"] = std::move(asOf);
    page["data"] = std::move(data);
    page["next"] = next ? json::Json(*next) : json::Json(nullptr);
    return page;
}

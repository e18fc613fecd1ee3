#pragma once

#include "pos_models.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// Makes differently written Persian text compare equal: Arabic kaf and yeh, hamza forms of
// alef, marks and tatweel, Persian and Arabic-Indic digits, case, non-joiners and spacing.
QString foldForSearch(const QString &text);

// The price list's items in the order they arrived, and the search over them. Keeps, per item,
// its folded name and SKU (made on first search, dropped when the item changes) and an index of
// exact barcodes, so a search is one pass over ready-made text.
class ItemList
{
public:
    static constexpr qsizetype searchLimit = 30;
    static constexpr qsizetype listLimit = 300;

    const QList<PosItem> &items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const PosItem *find(qint64 variantId) const;

    void reserve(qsizetype size);
    // Replaces the item of the same variant in place, or appends it.
    void put(PosItem item);
    void remove(const QSet<qint64> &variantIds);
    void clear();

    // Every item with exactly this barcode, or else up to 30 partial matches in name order.
    std::vector<PosItem> search(const QString &query) const;
    // The one item with this barcode; none when no item or several have it.
    std::optional<PosItem> byCode(const QString &code) const;
    // All items in name order, at most 300.
    std::vector<PosItem> list() const;
    // Folds every name not yet folded.
    void warm() const;

private:
    struct Folded
    {
        QString name;
        QString sku;
        bool ready = false;
    };

    // One text per item in UTF-8, each followed by a line break (which folding never leaves
    // inside a text), so that one pass of a byte searcher finds every item that holds a needle.
    // UTF-8 never matches half a character, so a byte match is a character match.
    struct Joined
    {
        std::string text;
        std::vector<size_t> starts; // where each item's text begins, and the end
        void add(const QString &part);
        void addList(const QStringList &parts);
        // The positions of the items whose text holds the needle, in order.
        std::vector<qsizetype> holding(const QString &needle) const;
    };

    const Folded &_folded(qsizetype position) const;
    void _join() const;
    void _index(const PosItem &item);
    void _unindex(const PosItem &item);
    std::vector<PosItem> _byName(std::vector<qsizetype> positions, qsizetype limit) const;

    QList<PosItem> m_items;
    QHash<qint64, qsizetype> m_positions;
    mutable std::vector<Folded> m_folded;
    mutable Joined m_names;
    mutable Joined m_skus;
    mutable Joined m_barcodes;
    mutable bool m_joined = false;
    QMultiHash<QString, qint64> m_codes;
};

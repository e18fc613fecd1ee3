#pragma once

#include "id_tables.h"
#include "item_store.h"
#include "pos_models.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SearchIndex;

// Makes differently written Persian text compare equal: Arabic kaf and yeh, hamza forms of
// alef, marks and tatweel, Persian and Arabic-Indic digits, case, non-joiners and spacing.
QString foldForSearch(const QString &text);
// The same for a text in UTF-8, as the price list keeps its texts, giving the same text in UTF-8.
std::string foldForSearch(std::string_view text);
// The same for a text in UTF-8, written as UTF-16 from `out` on; gives the end. `out` has room
// for as many units as the text has bytes, which the folded text never exceeds.
char16_t *foldForSearch(std::string_view text, char16_t *out);

// The price list's items in the order they arrived, in a compact store, and the search over
// them; PosItems are made only for the items asked for. Keeps an index of exact barcodes, and a
// search index built on a worker from a snapshot of the items. Items changed since that snapshot
// are searched one by one beside it. Without an index, a search is one pass over every item's
// folded texts, joined (kept while items are only added, made again after any other change).
class ItemList
{
public:
    static constexpr qsizetype searchLimit = 30;
    static constexpr qsizetype listLimit = 300;
    // Past this many changes since its snapshot, the search index is worth building again.
    static constexpr qsizetype staleAfter = 256;

    // The items as they are now, to build a search index from.
    struct Snapshot
    {
        ItemStore items;
        quint64 list = 0;
        qsizetype changes = 0;
    };

    ItemList();

    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.size() == 0; }
    // The item at `position`, in the order the items arrived.
    PosItem item(qsizetype position) const { return m_items.item(position); }
    std::optional<PosItem> find(qint64 variantId) const;

    void reserve(qsizetype size);
    // Gives back the room kept for growth, once a list is complete.
    void squeeze();
    // Replaces the item of the same variant in place, or appends it.
    void put(const PosItem &item);
    // The same for an item read as UTF-8 texts, made into a PosItem only if its variant is known.
    void put(qint64 variantId, const ItemStore::Texts &texts, qint64 priceRial, double stock);
    void remove(const QSet<qint64> &variantIds);
    void clear();

    // Every item with exactly this barcode, or else up to 30 partial matches in name order.
    std::vector<PosItem> search(const QString &query) const;
    // The one item with this barcode; none when no item or several have it.
    std::optional<PosItem> byCode(const QString &code) const;
    // All items in name order, at most 300.
    std::vector<PosItem> list() const;
    // Builds the search index here and now.
    void warm();
    // Folds every item's texts for a scan here and now, so that a list read on a worker answers
    // its first searches at once, before its index is built.
    void prepare() const;

    Snapshot snapshot() const
    {
        m_logging = true;
        return {m_items, m_identity, m_changes};
    }
    // Runs anywhere: the index of a snapshot.
    static std::shared_ptr<const SearchIndex> index(const Snapshot &snapshot);
    // Takes an index of a snapshot of this list, unless the one held is newer.
    void adopt(std::shared_ptr<const SearchIndex> index);
    // No index, or one that many changes have left behind.
    bool wantsIndex() const;

private:
    struct Folded
    {
        QString name;
        QString sku;
    };

    // One text per item in UTF-8, each followed by a line break (which folding never leaves
    // inside a text), so that one pass of a byte searcher finds every item that holds a needle.
    // UTF-8 never matches half a character, so a byte match is a character match.
    struct Joined
    {
        std::string text;
        std::vector<size_t> starts; // where each item's text begins, and the end
        // A constructor, not a member's initializer: clang 14 would take the optional Scan
        // for not default-constructible.
        Joined() { starts.push_back(0); }
        void close(); // ends the text of the item added last
        // Puts another's texts after these, leaving it empty.
        void append(Joined &&rest);
        bool holds(qsizetype position, std::string_view needle) const;
        // The positions of the items whose text holds the needle, in order.
        std::vector<qsizetype> holding(std::string_view needle) const;
    };
    // Every item's folded texts, for a scan while there is no index.
    struct Scan
    {
        Joined names;
        Joined skus;
        Joined codes;
        void add(const ItemStore &items, qsizetype position);
        // The same without the name.
        void addCodes(const ItemStore &items, qsizetype position);
    };

    const Folded &_folded(qsizetype position) const;
    const Scan &_scanTexts() const;
    void _index(qsizetype position);
    void _unindex(qsizetype position);
    // Whether the item has a code that holds `code`.
    bool _hasCodeHolding(qsizetype position, const QString &code) const;
    void _touch(qint64 variantId);
    bool _matches(qsizetype position, const QStringList &words, const QString &folded,
        const QString &code) const;
    std::vector<qsizetype> _scan(
        const QStringList &words, const QString &folded, const QString &code) const;
    std::vector<qsizetype> _lookUp(
        const QStringList &words, const QString &folded, const QString &code) const;
    // Positions of the items with exactly this barcode, in order.
    std::vector<qsizetype> _withCode(const QString &code) const;
    // Positions of the changed items that still exist, which the index does not know as they are.
    std::vector<qsizetype> _changedPositions() const;
    std::vector<PosItem> _byName(std::vector<qsizetype> positions, qsizetype limit) const;

    ItemStore m_items;
    PositionTable m_positions;
    mutable QHash<qint64, Folded> m_folded; // changed items', by variant, made on first need
    mutable std::optional<Scan> m_scan; // made on first need, or by prepare()
    CodeTable m_codes; // a hash of each barcode's UTF-8 -> its variants

    quint64 m_identity; // tells this list's snapshots from another list's
    qsizetype m_changes = 0; // puts and removals so far
    std::shared_ptr<const SearchIndex> m_index;
    std::vector<qint64> m_log; // variants put or removed since the index's snapshot
    // Off until the first snapshot: no index can need the changes made before it, and a list
    // read whole would log every item.
    mutable bool m_logging = false;
    QSet<qint64> m_changed; // the same, as a set
};

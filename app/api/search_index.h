#pragma once

#include "item_store.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The items that hold a piece of text: for every run of one, two or three characters (UTF-16
// units, as QString compares them), the items whose text holds it: their sorted numbers, or a
// bit per item where that takes less room (a run many items hold). Every item that holds a
// needle holds all of the needle's runs, so their common items are a complete list of
// candidates, each to be checked against its real text.
class GramIndex
{
public:
    // Puts the texts of item `number` into `texts`.
    using Texts = std::function<void(uint32_t number, std::vector<QStringView> &texts)>;

    // Runs shorter than `shortest` units are left out; no needle may then be shorter.
    void build(uint32_t count, const Texts &texts, int shortest = 1);
    // Calls visit(number) in ascending order for every item holding all the runs of every
    // needle, until visit gives false. An empty needle holds nothing.
    void candidates(
        const std::vector<QStringView> &needles, const std::function<bool(uint32_t)> &visit) const;

private:
    using Postings = std::span<const uint32_t>;

    // Gram -> its entry in m_starts, by open addressing: a price list has some tens of
    // thousands of grams and millions of lookups while it is indexed.
    class Slots
    {
    public:
        static constexpr uint32_t none = UINT32_MAX;
        uint32_t find(uint64_t gram) const;
        uint32_t findOrAdd(uint64_t gram);
        uint32_t size() const { return m_size; }

    private:
        size_t place(uint64_t gram) const;
        void grow();
        // A gram and its value side by side, so that a lookup reads one place.
        struct Entry
        {
            uint64_t gram = 0; // 0: free
            uint32_t value = none;
        };
        std::vector<Entry> m_entries = std::vector<Entry>(1024);
        uint32_t m_size = 0;
    };

    uint32_t m_count = 0;
    size_t m_words = 0; // in a bit per item
    Slots m_slots;
    std::vector<uint32_t> m_starts; // where each gram's items begin in m_numbers, and the end
    std::vector<uint32_t> m_numbers;
    std::vector<uint32_t> m_bitmaps; // by gram: which of m_bits' bitmaps, or none for a list
    std::vector<uint64_t> m_bits;
};

// A search index over one state of a price list: the items numbered in name order (equal names
// in the list's order) with their folded names and SKUs, and gram indexes over the folded names,
// the folded SKUs and the barcodes. Immutable once built, so it is made on a worker.
struct SearchIndex
{
    quint64 list = 0; // the list it was built for
    qsizetype changes = 0; // that list's count of changes when it was built

    std::vector<qint64> ids; // by number
    QString names; // the folded names one after another
    std::vector<uint32_t> nameStarts; // by number, and the end
    QString skus;
    std::vector<uint32_t> skuStarts; // by number, and the end
    std::vector<bool> hasSku;
    GramIndex byName;
    GramIndex bySku;
    GramIndex byCode;

    QStringView name(uint32_t number) const
    {
        return QStringView(names).sliced(
            nameStarts[number], nameStarts[number + 1] - nameStarts[number]);
    }
    QStringView sku(uint32_t number) const
    {
        return QStringView(skus).sliced(
            skuStarts[number], skuStarts[number + 1] - skuStarts[number]);
    }

    static SearchIndex build(const ItemStore &items);
};

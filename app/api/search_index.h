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

// The items whose text holds every one of some needles, where texts are words between single
// spaces and needles hold no space, as folded names and searched words are: a needle then lies
// within one word of a text. Each distinct word is kept once with the items that have it, so a
// list of a million goods holds a few lists of numbers per item rather than one per run of its
// letters, and is built with a handful of lookups per item.
class WordIndex
{
public:
    // Puts the text of item `number`, which lives until the next call, into `text`.
    using Text = std::function<QStringView(uint32_t number)>;

    void build(uint32_t count, const Text &text);
    // Calls visit(number) in ascending order for every item that has, for each needle, a word
    // holding it (and for some others), until visit gives false. An empty needle holds nothing.
    void candidates(
        const std::vector<QStringView> &needles, const std::function<bool(uint32_t)> &visit) const;

private:
    QStringView _word(uint32_t word) const
    {
        return QStringView(m_words).sliced(
            m_wordStarts[word], m_wordStarts[word + 1] - m_wordStarts[word]);
    }

    uint32_t m_count = 0;
    QString m_words; // the distinct words one after another
    std::vector<uint32_t> m_wordStarts; // by word, and the end
    GramIndex m_byRun; // the words that hold a run of letters
    std::vector<uint32_t> m_starts; // where each word's items begin in m_numbers, and the end
    std::vector<uint32_t> m_numbers; // each word's items, ascending
};

// A search index over one state of a price list: the items numbered in name order (equal names
// in the list's order), the words of the folded names, and gram indexes over the folded SKUs and
// the barcodes. The folded texts themselves are not kept: a candidate is checked against its
// item's texts, folded then, which takes less than holding a million of them. Immutable once
// built, so it is made on a worker.
struct SearchIndex
{
    quint64 list = 0; // the list it was built for
    qsizetype changes = 0; // that list's count of changes when it was built

    std::vector<qint64> ids; // by number
    WordIndex byName;
    GramIndex bySku;
    GramIndex byCode;

    static SearchIndex build(const ItemStore &items);
};

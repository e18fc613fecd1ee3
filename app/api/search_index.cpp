#include "search_index.h"

#include "big_memory.h"
#include "catalogue_search.h"

#include <QStringDecoder>
#include <QtConcurrent>

#include <algorithm>
#include <bit>
#include <numeric>
#include <span>

namespace {

// A run of one, two or three UTF-16 units as one number; a missing unit is 0.
uint64_t gram(char16_t a, uint32_t b = 0, uint32_t c = 0)
{
    return (uint64_t(a) + 1) << 34 | uint64_t(b) << 17 | c;
}

uint32_t unit(QStringView text, qsizetype i)
{
    return uint32_t(text[i].unicode()) + 1;
}

} // namespace

// Calls f(gram, units, first unit) for every run of one, two or three units in the text, from
// `shortest` units on.
template <typename F> void forEachGram(QStringView text, int shortest, F f)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t first = text[i].unicode();
        if (shortest <= 1)
            f(gram(first), 1, first);
        if (shortest <= 2 && i + 1 < size)
            f(gram(first, unit(text, i + 1)), 2, first);
        if (i + 2 < size)
            f(gram(first, unit(text, i + 1), unit(text, i + 2)), 3, first);
    }
}

inline size_t GramIndex::Slots::place(uint64_t g) const
{
    const size_t mask = m_entries.size() - 1;
    size_t at = size_t((g * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (m_entries[at].gram != 0 && m_entries[at].gram != g)
        at = (at + 1) & mask;
    return at;
}

inline uint32_t GramIndex::Slots::find(uint64_t g) const
{
    return m_entries[place(g)].value;
}

inline uint32_t GramIndex::Slots::findOrAdd(uint64_t g)
{
    size_t at = place(g);
    if (m_entries[at].gram == 0) {
        if ((m_size + 1) * 2 > m_entries.size()) {
            grow();
            at = place(g);
        }
        m_entries[at] = {g, m_size++};
    }
    return m_entries[at].value;
}

void GramIndex::Slots::grow()
{
    std::vector<Entry> entries(m_entries.size() * 2);
    std::swap(entries, m_entries);
    for (const Entry &entry : entries) {
        if (entry.gram != 0)
            m_entries[place(entry.gram)] = entry;
    }
}

void GramIndex::build(uint32_t count, const Texts &texts, int shortest)
{
    m_count = count;
    m_words = (size_t(count) + 63) / 64;
    m_slots = Slots();
    std::vector<QStringView> views;
    // An item is counted once per gram, however often its texts hold it.
    std::vector<uint32_t> lastItem;
    // Runs of one unit, a third of all, are found in a table rather than hashed.
    std::vector<uint32_t> singles(shortest <= 1 ? 0x10000 : 0, Slots::none);
    // Two passes, counting and then filling, so the lists are laid out once and in order.
    std::vector<uint32_t> sizes;
    for (uint32_t number = 0; number < count; ++number) {
        views.clear();
        texts(number, views);
        for (QStringView view : views) {
            forEachGram(view, shortest, [&](uint64_t g, int units, char16_t first) {
                uint32_t slot = Slots::none;
                if (units == 1) {
                    uint32_t &single = singles[first];
                    if (single == Slots::none)
                        single = m_slots.findOrAdd(g);
                    slot = single;
                } else {
                    slot = m_slots.findOrAdd(g);
                }
                if (slot == sizes.size()) {
                    sizes.push_back(0);
                    lastItem.push_back(Slots::none);
                }
                if (lastItem[slot] != number) {
                    lastItem[slot] = number;
                    ++sizes[slot];
                }
            });
        }
    }
    // A gram more than one item in 32 holds is kept as a bit per item, in less room than its
    // list of numbers would take; rarer grams stay lists, which a search leaps through faster.
    m_bitmaps.assign(sizes.size(), Slots::none);
    uint32_t bitmaps = 0;
    for (size_t slot = 0; slot < sizes.size(); ++slot) {
        if (sizes[slot] > 2 * m_words) {
            m_bitmaps[slot] = bitmaps++;
            sizes[slot] = 0;
        }
    }
    // Reserved and advised before they are filled, so that they fault in huge pages.
    const auto room = [](auto &vector, size_t size) {
        vector.clear();
        vector.reserve(size);
        bigmemory::adviseHuge(vector);
        vector.resize(size);
    };
    room(m_bits, size_t(bitmaps) * m_words);
    m_starts.assign(sizes.size() + 1, 0);
    std::partial_sum(sizes.begin(), sizes.end(), m_starts.begin() + 1);
    room(m_numbers, m_starts.back());
    std::vector<uint32_t> next(m_starts.begin(), m_starts.end() - 1);
    std::fill(lastItem.begin(), lastItem.end(), Slots::none);
    for (uint32_t number = 0; number < count; ++number) {
        views.clear();
        texts(number, views);
        for (QStringView view : views) {
            forEachGram(view, shortest, [&](uint64_t g, int units, char16_t first) {
                const uint32_t slot = units == 1 ? singles[first] : m_slots.find(g);
                if (m_bitmaps[slot] != Slots::none)
                    m_bits[m_bitmaps[slot] * m_words + number / 64] |= uint64_t(1) << (number % 64);
                else if (lastItem[slot] != number) {
                    lastItem[slot] = number;
                    m_numbers[next[slot]++] = number;
                }
            });
        }
    }
}

void GramIndex::candidates(
    const std::vector<QStringView> &needles, const std::function<bool(uint32_t)> &visit) const
{
    std::vector<uint64_t> grams;
    for (QStringView needle : needles) {
        const qsizetype size = needle.size();
        if (size == 1)
            grams.push_back(gram(needle[0].unicode()));
        else if (size == 2)
            grams.push_back(gram(needle[0].unicode(), unit(needle, 1)));
        for (qsizetype i = 0; i + 2 < size; ++i)
            grams.push_back(gram(needle[i].unicode(), unit(needle, i + 1), unit(needle, i + 2)));
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    if (grams.empty()) {
        // Only empty needles, which every text holds.
        for (uint32_t number = 0; number < m_count; ++number) {
            if (!visit(number))
                return;
        }
        return;
    }
    std::vector<Postings> lists;
    std::vector<const uint64_t *> bitmaps;
    for (uint64_t g : grams) {
        const uint32_t slot = m_slots.find(g);
        if (slot == Slots::none)
            return;
        if (m_bitmaps[slot] != Slots::none) {
            bitmaps.push_back(m_bits.data() + m_bitmaps[slot] * m_words);
            continue;
        }
        lists.push_back(
            Postings(m_numbers).subspan(m_starts[slot], m_starts[slot + 1] - m_starts[slot]));
    }
    const auto inBitmaps = [&bitmaps](uint32_t number) {
        return std::all_of(bitmaps.begin(), bitmaps.end(),
            [number](const uint64_t *bits) { return (bits[number / 64] >> (number % 64)) & 1; });
    };
    if (lists.empty()) {
        // Only bitmaps: their common bits, word by word.
        for (size_t word = 0; word < m_words; ++word) {
            uint64_t common = ~uint64_t(0);
            for (const uint64_t *bits : bitmaps)
                common &= bits[word];
            for (; common != 0; common &= common - 1) {
                if (!visit(uint32_t(word * 64 + size_t(std::countr_zero(common)))))
                    return;
            }
        }
        return;
    }
    // Leapfrog: each list in turn jumps to the highest item any list is at, so long stretches
    // that some list lacks are skipped in a few steps; an item all lists reach is a candidate.
    std::vector<const uint32_t *> at;
    for (const Postings &list : lists)
        at.push_back(list.data());
    uint32_t wanted = 0;
    size_t agreeing = 0; // lists in a row now at `wanted`
    for (size_t k = 0;; k = (k + 1) % lists.size()) {
        const uint32_t *end = lists[k].data() + lists[k].size();
        at[k] = std::lower_bound(at[k], end, wanted);
        if (at[k] == end)
            return;
        if (*at[k] != wanted) {
            wanted = *at[k];
            agreeing = 1;
        } else if (++agreeing < lists.size()) {
            continue;
        }
        if (agreeing == lists.size()) {
            if ((inBitmaps(wanted) && !visit(wanted)) || wanted == UINT32_MAX)
                return;
            ++wanted;
            agreeing = 0;
        }
    }
}

void WordIndex::build(uint32_t count, const Text &text)
{
    constexpr uint32_t none = UINT32_MAX;
    m_count = count;
    m_words.clear();
    m_wordStarts.assign(1, 0);
    // Word -> its number, by open addressing over the words kept so far.
    std::vector<uint32_t> table(1024, none);
    const auto slot = [&](QStringView word, size_t hash) {
        const size_t mask = table.size() - 1;
        size_t at = hash & mask;
        while (table[at] != none && _word(table[at]) != word)
            at = (at + 1) & mask;
        return at;
    };
    // Each item's distinct words, kept between the pass that counts and the one that fills.
    std::vector<uint32_t> itemStarts;
    itemStarts.reserve(size_t(count) + 1);
    std::vector<uint32_t> itemWords;
    itemWords.reserve(size_t(count) * 4);
    bigmemory::adviseHuge(itemWords);
    std::vector<uint32_t> sizes;
    for (uint32_t number = 0; number < count; ++number) {
        const size_t first = itemWords.size();
        itemStarts.push_back(uint32_t(first));
        const QStringView all = text(number);
        for (qsizetype from = 0; from < all.size();) {
            qsizetype to = all.indexOf(u' ', from);
            if (to < 0)
                to = all.size();
            const QStringView word = all.sliced(from, to - from);
            from = to + 1;
            if (word.isEmpty())
                continue;
            const size_t hash = qHash(word);
            size_t at = slot(word, hash);
            if (table[at] == none) {
                table[at] = uint32_t(sizes.size());
                m_words += word;
                m_wordStarts.push_back(uint32_t(m_words.size()));
                sizes.push_back(0);
                if (sizes.size() * 2 > table.size()) {
                    std::vector<uint32_t> words(table.size() * 2, none);
                    std::swap(words, table);
                    for (uint32_t kept : words) {
                        if (kept != none)
                            table[slot(_word(kept), qHash(_word(kept)))] = kept;
                    }
                    at = slot(word, hash);
                }
            }
            const uint32_t id = table[at];
            if (std::find(itemWords.begin() + qsizetype(first), itemWords.end(), id)
                == itemWords.end()) {
                itemWords.push_back(id);
                ++sizes[id];
            }
        }
    }
    itemStarts.push_back(uint32_t(itemWords.size()));
    table = {};
    m_starts.assign(sizes.size() + 1, 0);
    std::partial_sum(sizes.begin(), sizes.end(), m_starts.begin() + 1);
    m_numbers.clear();
    m_numbers.reserve(m_starts.back());
    bigmemory::adviseHuge(m_numbers);
    m_numbers.resize(m_starts.back());
    std::vector<uint32_t> next(m_starts.begin(), m_starts.end() - 1);
    for (uint32_t number = 0; number < count; ++number) {
        for (uint32_t at = itemStarts[number]; at < itemStarts[number + 1]; ++at)
            m_numbers[next[itemWords[at]]++] = number;
    }
    m_words.squeeze();
    m_byRun.build(uint32_t(sizes.size()),
        [this](uint32_t word, std::vector<QStringView> &texts) { texts.push_back(_word(word)); });
}

void WordIndex::candidates(
    const std::vector<QStringView> &needles, const std::function<bool(uint32_t)> &visit) const
{
    // The items of the words that hold one needle, in ascending order, merged as they are read.
    struct Cursor
    {
        struct Entry
        {
            uint32_t number;
            size_t at;
            size_t end;
            bool operator>(const Entry &other) const { return number > other.number; }
        };
        std::vector<Entry> heap;
        size_t words = 0;
        size_t items = 0;

        bool done() const { return heap.empty(); }
        uint32_t current() const { return heap.front().number; }
        void seek(const std::vector<uint32_t> &numbers, uint32_t wanted)
        {
            while (!heap.empty() && heap.front().number < wanted) {
                std::pop_heap(heap.begin(), heap.end(), std::greater<>());
                Entry &entry = heap.back();
                entry.at = size_t(std::lower_bound(numbers.begin() + qsizetype(entry.at),
                                      numbers.begin() + qsizetype(entry.end), wanted)
                    - numbers.begin());
                if (entry.at == entry.end) {
                    heap.pop_back();
                    continue;
                }
                entry.number = numbers[entry.at];
                std::push_heap(heap.begin(), heap.end(), std::greater<>());
            }
        }
    };
    std::vector<Cursor> cursors;
    for (QStringView needle : needles) {
        if (needle.isEmpty())
            continue; // every text holds it
        Cursor cursor;
        m_byRun.candidates({needle}, [&](uint32_t word) {
            if (!_word(word).contains(needle))
                return true;
            const size_t begin = m_starts[word];
            const size_t end = m_starts[word + 1];
            if (begin != end)
                cursor.heap.push_back({m_numbers[begin], begin, end});
            ++cursor.words;
            cursor.items += end - begin;
            return true;
        });
        if (cursor.heap.empty())
            return;
        std::make_heap(cursor.heap.begin(), cursor.heap.end(), std::greater<>());
        cursors.push_back(std::move(cursor));
    }
    if (cursors.empty()) {
        for (uint32_t number = 0; number < m_count; ++number) {
            if (!visit(number))
                return;
        }
        return;
    }
    // The needle of the fewest items leads. A needle that very many words hold is costly to
    // follow and is left to the check of each candidate, unless it is the only one.
    std::sort(cursors.begin(), cursors.end(),
        [](const Cursor &a, const Cursor &b) { return a.items < b.items; });
    constexpr size_t manyWords = 4096;
    for (size_t k = cursors.size(); k-- > 1;) {
        if (cursors[k].words > manyWords)
            cursors.erase(cursors.begin() + qsizetype(k));
    }
    // Leapfrog, as over lists of numbers: each cursor in turn jumps to the highest item any is
    // at; an item all reach is a candidate.
    uint32_t wanted = 0;
    size_t agreeing = 0;
    for (size_t k = 0;; k = (k + 1) % cursors.size()) {
        Cursor &cursor = cursors[k];
        cursor.seek(m_numbers, wanted);
        if (cursor.done())
            return;
        if (cursor.current() != wanted) {
            wanted = cursor.current();
            agreeing = 1;
        } else if (++agreeing < cursors.size()) {
            continue;
        }
        if (agreeing == cursors.size()) {
            if (!visit(wanted) || wanted == UINT32_MAX)
                return;
            ++wanted;
            agreeing = 0;
        }
    }
}

namespace {

// The first eight bytes of a text from `at` on, as a number that orders as the bytes do.
uint64_t prefixKey(std::string_view text, size_t at)
{
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i)
        key = key << 8 | (at + i < text.size() ? uint8_t(text[at + i]) : 0u);
    return key;
}

struct NameKey
{
    uint64_t key; // eight bytes of the name, from where the names beside it begin to differ
    uint32_t position;
    uint32_t size;
};

// Sorts names by the order of QString (equal names in the list's order), names that share their
// first `depth` × 8 bytes. Names below U+E000 throughout, as most are, order as their bytes do:
// eight of them at a time as one number, each name's read once per round, where comparing whole
// names would reach each name's text again and again in memory spread over the whole list.
void sortByName(std::span<NameKey> names, size_t depth, const ItemStore &items,
    const std::vector<uint8_t> &plain)
{
    if (names.size() < 2)
        return;
    // Deeper than this, names are long and alike: compared whole.
    constexpr size_t deepest = 64;
    if (depth > deepest || !std::all_of(names.begin(), names.end(), [&plain](const NameKey &name) {
            return plain[name.position] != 0;
        })) {
        std::sort(names.begin(), names.end(), [&items](const NameKey &x, const NameKey &y) {
            const int order = compareNames(items.name(x.position), items.name(y.position));
            return order != 0 ? order < 0 : x.position < y.position;
        });
        return;
    }
    const size_t window = depth * 8;
    for (NameKey &name : names)
        name.key = prefixKey(items.name(name.position), window);
    // A name that ends within the eight bytes goes before the longer ones of the same bytes;
    // two that end there with the same size are the same name.
    const auto ended = [window](const NameKey &name) { return name.size <= window + 8; };
    std::sort(names.begin(), names.end(), [&ended](const NameKey &x, const NameKey &y) {
        if (x.key != y.key)
            return x.key < y.key;
        const uint64_t xSize = ended(x) ? x.size : UINT64_MAX;
        const uint64_t ySize = ended(y) ? y.size : UINT64_MAX;
        if (xSize != ySize)
            return xSize < ySize;
        return x.position < y.position;
    });
    for (size_t at = 0; at < names.size();) {
        size_t end = at + 1;
        while (end < names.size() && names[end].key == names[at].key)
            ++end;
        size_t from = at;
        while (from < end && ended(names[from]))
            ++from;
        sortByName(names.subspan(from, end - from), depth + 1, items, plain);
        at = end;
    }
}

// Every item's text folded one after another into `texts`, `starts` telling where each begins
// (and the end); `text(number)` gives the UTF-8 of the item numbered so, none for no text.
template <typename Text>
void foldAll(uint32_t count, Text text, QString &texts, std::vector<uint32_t> &starts)
{
    size_t bytes = 0;
    for (uint32_t number = 0; number < count; ++number)
        bytes += text(number).value_or(std::string_view()).size();
    // Folded, a text never takes more units than its UTF-8 takes bytes.
    texts.resize(qsizetype(bytes));
    char16_t *const begin = reinterpret_cast<char16_t *>(texts.data());
    char16_t *out = begin;
    starts.reserve(size_t(count) + 1);
    for (uint32_t number = 0; number < count; ++number) {
        starts.push_back(uint32_t(out - begin));
        if (const std::optional<std::string_view> utf8 = text(number))
            out = foldForSearch(*utf8, out);
    }
    starts.push_back(uint32_t(out - begin));
    texts.truncate(out - begin);
}

} // namespace

SearchIndex SearchIndex::build(const ItemStore &items)
{
    SearchIndex index;
    const auto count = uint32_t(items.size());
    std::vector<uint32_t> order(count);
    {
        std::vector<NameKey> names(count);
        std::vector<uint8_t> plain(count);
        for (uint32_t i = 0; i < count; ++i) {
            const std::string_view text = items.name(i);
            names[i] = {0, i, uint32_t(std::min<size_t>(text.size(), UINT32_MAX))};
            plain[i]
                = std::none_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0xEE; });
        }
        sortByName(names, 0, items, plain);
        for (uint32_t i = 0; i < count; ++i)
            order[i] = names[i].position;
    }
    index.ids.reserve(count);
    for (uint32_t position : order)
        index.ids.push_back(items.variantId(position));

    // The SKUs and codes beside the names, on another thread: the three take a while.
    QFuture<void> others = QtConcurrent::run([&index, &items, &order, count] {
        QString skus;
        std::vector<uint32_t> skuStarts;
        std::vector<bool> hasSku(count);
        foldAll(
            count,
            [&](uint32_t number) {
                const std::optional<std::string_view> sku = items.sku(order[number]);
                hasSku[number] = sku.has_value();
                return sku;
            },
            skus, skuStarts);
        index.bySku.build(count, [&](uint32_t number, std::vector<QStringView> &texts) {
            if (hasSku[number])
                texts.push_back(QStringView(skus).sliced(
                    skuStarts[number], skuStarts[number + 1] - skuStarts[number]));
        });
        // The texts live until the next item's are asked for. Codes are searched for from four
        // characters on, so runs of three are enough.
        std::vector<QChar> units;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        index.byCode.build(
            count,
            [&](uint32_t number, std::vector<QStringView> &texts) {
                const uint32_t position = order[number];
                size_t size = 0;
                items.forEachCode(
                    position, [&size](std::string_view code) { size += code.size(); });
                units.resize(std::max(units.size(), size));
                QChar *out = units.data();
                items.forEachCode(position, [&](std::string_view code) {
                    QChar *const begin = out;
                    // Codes are mostly digits, whose UTF-16 is their bytes widened.
                    if (std::all_of(
                            code.begin(), code.end(), [](char c) { return uint8_t(c) < 0x80; })) {
                        for (char c : code)
                            *out++ = QChar(char16_t(uint8_t(c)));
                    } else {
                        decoder.resetState();
                        out = decoder.appendToBuffer(
                            out, QByteArrayView(code.data(), qsizetype(code.size())));
                    }
                    texts.emplace_back(begin, out - begin);
                });
            },
            3);
    });
    std::exception_ptr fault;
    try {
        QString names;
        std::vector<uint32_t> nameStarts;
        foldAll(
            count, [&](uint32_t number) { return std::optional(items.name(order[number])); }, names,
            nameStarts);
        index.byName.build(count, [&](uint32_t number) {
            return QStringView(names).sliced(
                nameStarts[number], nameStarts[number + 1] - nameStarts[number]);
        });
    } catch (...) {
        fault = std::current_exception();
    }
    others.waitForFinished(); // the other thread uses what is on this stack
    if (fault)
        std::rethrow_exception(fault);
    return index;
}

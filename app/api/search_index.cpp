#include "search_index.h"

#include "catalogue_search.h"

#include <QStringDecoder>
#include <QtConcurrent>

#include <algorithm>
#include <bit>
#include <numeric>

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
    // A gram one item in eight or more holds is kept as a bit per item, in a quarter of the
    // room of its list; rarer grams stay lists, which a search leaps through faster.
    m_bitmaps.assign(sizes.size(), Slots::none);
    uint32_t bitmaps = 0;
    for (size_t slot = 0; slot < sizes.size(); ++slot) {
        if (sizes[slot] > 8 * m_words) {
            m_bitmaps[slot] = bitmaps++;
            sizes[slot] = 0;
        }
    }
    m_bits.assign(size_t(bitmaps) * m_words, 0);
    m_starts.assign(sizes.size() + 1, 0);
    std::partial_sum(sizes.begin(), sizes.end(), m_starts.begin() + 1);
    m_numbers.assign(m_starts.back(), 0);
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

SearchIndex SearchIndex::build(const ItemStore &items)
{
    SearchIndex index;
    const auto count = uint32_t(items.size());
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    {
        // Names below U+E000 throughout, as most are, order as their bytes do.
        struct Name
        {
            std::string_view text;
            bool plain;
        };
        std::vector<Name> names(count);
        for (uint32_t i = 0; i < count; ++i) {
            const std::string_view text = items.name(i);
            names[i] = {text,
                std::none_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0xEE; })};
        }
        std::sort(order.begin(), order.end(), [&names](uint32_t a, uint32_t b) {
            const Name &x = names[a];
            const Name &y = names[b];
            const int byName
                = x.plain && y.plain ? x.text.compare(y.text) : compareNames(x.text, y.text);
            return byName != 0 ? byName < 0 : a < b;
        });
    }
    index.ids.reserve(count);
    index.nameStarts.reserve(size_t(count) + 1);
    index.skuStarts.reserve(size_t(count) + 1);
    index.hasSku.reserve(count);
    const auto fold = [](std::string_view text) {
        return foldForSearch(QString::fromUtf8(text.data(), qsizetype(text.size())));
    };
    for (uint32_t position : order) {
        index.ids.push_back(items.variantId(position));
        index.nameStarts.push_back(uint32_t(index.names.size()));
        index.names += fold(items.name(position));
        index.skuStarts.push_back(uint32_t(index.skus.size()));
        const std::optional<std::string_view> sku = items.sku(position);
        index.hasSku.push_back(sku.has_value());
        if (sku)
            index.skus += fold(*sku);
    }
    index.nameStarts.push_back(uint32_t(index.names.size()));
    index.skuStarts.push_back(uint32_t(index.skus.size()));
    index.names.squeeze();
    index.skus.squeeze();

    // The SKUs and codes beside the names, on another thread: the three take a while.
    QFuture<void> others = QtConcurrent::run([&index, &items, &order, count] {
        index.bySku.build(count, [&index](uint32_t number, std::vector<QStringView> &texts) {
            if (index.hasSku[number])
                texts.push_back(index.sku(number));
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
                    decoder.resetState();
                    out = decoder.appendToBuffer(
                        out, QByteArrayView(code.data(), qsizetype(code.size())));
                    texts.emplace_back(begin, out - begin);
                });
            },
            3);
    });
    std::exception_ptr fault;
    try {
        index.byName.build(count, [&index](uint32_t number, std::vector<QStringView> &texts) {
            texts.push_back(index.name(number));
        });
    } catch (...) {
        fault = std::current_exception();
    }
    others.waitForFinished(); // the other thread uses what is on this stack
    if (fault)
        std::rethrow_exception(fault);
    return index;
}

#include "catalogue_search.h"

#include "format.h"
#include "search_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// What one code point becomes: itself, another code point, or nothing (0).
char32_t foldPoint(char32_t c)
{
    if (c >= 0x06F0 && c <= 0x06F9)
        return U'0' + (c - 0x06F0);
    if (c >= 0x0660 && c <= 0x0669)
        return U'0' + (c - 0x0660);
    if ((c >= 0x064B && c <= 0x065F) || c == 0x0640)
        return 0;
    switch (c) {
    case 0x0643:
        return 0x06A9;
    case 0x064A:
    case 0x0649:
        return 0x06CC;
    case 0x0629:
        return 0x0647;
    case 0x0623:
    case 0x0625:
    case 0x0622:
        return 0x0627;
    default:
        return c;
    }
}

// The first place of `needle` in [begin, end), or null. glibc's memmem is several times
// faster than a generic search on Persian UTF-8, whose lead bytes repeat all the time.
const char *findBytes(const char *begin, const char *end, const std::string &needle)
{
#ifdef __GLIBC__
    return static_cast<const char *>(
        memmem(begin, size_t(end - begin), needle.data(), needle.size()));
#else
    const char *hit
        = std::search(begin, end, std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
    return hit == end ? nullptr : hit;
#endif
}

} // namespace

QString foldForSearch(const QString &text)
{
    // What each UTF-16 unit becomes, looked up instead of worked out: 0 for nothing, a space for
    // any white space (made one space between words later), else the folded character. Halves of
    // surrogate pairs are worked out one by one.
    static const std::unique_ptr<const char16_t[]> table = [] {
        auto made = std::make_unique<char16_t[]>(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c == 0x200C || QChar::isSpace(c))
                made[c] = u' ';
            else if (!QChar::isSurrogate(c))
                made[c] = char16_t(foldPoint(QChar::toLower(c)));
        }
        return std::unique_ptr<const char16_t[]>(std::move(made));
    }();

    const qsizetype size = text.size();
    QString out(size, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *next = begin;
    bool spaceDue = false;
    // constData, not utf16: that one may write to a literal's string, and this runs on workers.
    const auto *in = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = in[i];
        if (!QChar::isSurrogate(c)) {
            c = table[c];
            if (c == u' ') {
                spaceDue = next != begin;
                continue;
            }
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1]))
                c = QChar::surrogateToUcs4(char16_t(c), in[++i]);
            if (QChar::isSpace(c)) {
                spaceDue = next != begin;
                continue;
            }
            c = foldPoint(QChar::toLower(c));
        }
        if (c == 0)
            continue;
        if (spaceDue) {
            *next++ = u' ';
            spaceDue = false;
        }
        if (QChar::requiresSurrogates(c)) {
            *next++ = QChar::highSurrogate(c);
            *next++ = QChar::lowSurrogate(c);
        } else {
            *next++ = char16_t(c);
        }
    }
    out.truncate(next - begin);
    return out;
}

ItemList::ItemList()
{
    static std::atomic<quint64> lists = 0;
    m_identity = ++lists;
}

const PosItem *ItemList::find(qint64 variantId) const
{
    const auto found = m_positions.constFind(variantId);
    return found == m_positions.cend() ? nullptr : &m_items.at(*found);
}

void ItemList::reserve(qsizetype size)
{
    m_items.reserve(size);
    m_positions.reserve(size);
    m_codes.reserve(size);
}

void ItemList::squeeze()
{
    m_items.squeeze();
    m_positions.squeeze();
    m_codes.squeeze();
}

void ItemList::put(PosItem item)
{
    // One lookup: a new variant's slot appears, and only then does the table grow.
    const qsizetype known = m_positions.size();
    qsizetype &slot = m_positions[item.variantId];
    if (m_positions.size() == known) {
        const qsizetype position = slot;
        if (m_items.at(position) == item)
            return;
        _unindex(m_items.at(position));
        _index(item);
        _touch(item.variantId);
        m_folded.remove(item.variantId);
        m_items[position] = std::move(item);
        m_joined = false;
        return;
    }
    slot = m_items.size();
    _index(item);
    _touch(item.variantId);
    m_items.append(std::move(item));
    m_joined = false;
}

void ItemList::_touch(qint64 variantId)
{
    ++m_changes;
    m_log.push_back(variantId);
    if (m_index)
        m_changed.insert(variantId);
}

void ItemList::remove(const QSet<qint64> &variantIds)
{
    if (variantIds.isEmpty())
        return;
    // The items after a removed one move up in place: a delta with a few removals must not copy
    // a hundred thousand goods on the interface thread.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const qint64 id = m_items.at(i).variantId;
        if (variantIds.contains(id)) {
            _unindex(m_items.at(i));
            _touch(id);
            m_positions.remove(id);
            m_folded.remove(id);
            continue;
        }
        if (kept != i) {
            m_items[kept] = std::move(m_items[i]);
            m_positions[id] = kept;
        }
        ++kept;
    }
    m_items.resize(kept);
    m_joined = false;
}

void ItemList::clear()
{
    *this = ItemList();
}

void ItemList::_index(const PosItem &item)
{
    for (const QString &code : item.barcodes)
        m_codes.insert(code, item.variantId);
}

void ItemList::_unindex(const PosItem &item)
{
    for (const QString &code : item.barcodes)
        m_codes.remove(code, item.variantId);
}

const ItemList::Folded &ItemList::_folded(qsizetype position) const
{
    const PosItem &item = m_items.at(position);
    auto found = m_folded.find(item.variantId);
    if (found == m_folded.end()) {
        Folded folded {foldForSearch(item.name), item.sku ? foldForSearch(*item.sku) : QString()};
        found = m_folded.insert(item.variantId, std::move(folded));
    }
    return *found;
}

void ItemList::warm()
{
    adopt(index(snapshot()));
}

std::shared_ptr<const SearchIndex> ItemList::index(const Snapshot &snapshot)
{
    auto index = std::make_shared<SearchIndex>(SearchIndex::build(snapshot.items));
    index->list = snapshot.list;
    index->changes = snapshot.changes;
    return index;
}

void ItemList::adopt(std::shared_ptr<const SearchIndex> index)
{
    if (!index || index->list != m_identity || (m_index && m_index->changes >= index->changes))
        return;
    const qsizetype logged = m_changes - qsizetype(m_log.size());
    m_log.erase(m_log.begin(), m_log.begin() + (index->changes - logged));
    m_log.shrink_to_fit();
    m_changed = QSet<qint64>(m_log.begin(), m_log.end());
    m_index = std::move(index);
    // The index holds every folded name; only changed items are folded again, one by one.
    m_names = m_skus = m_barcodes = Joined {};
    m_joined = false;
    m_folded = {};
}

bool ItemList::wantsIndex() const
{
    return !m_index ? !m_items.isEmpty() : m_changed.size() > staleAfter;
}

void ItemList::Joined::add(const QString &part)
{
    starts.push_back(text.size());
    text += part.toStdString();
    text += '\n';
}

void ItemList::Joined::addList(const QStringList &parts)
{
    starts.push_back(text.size());
    for (const QString &part : parts) {
        text += part.toStdString();
        text += '\n';
    }
    if (parts.isEmpty())
        text += '\n';
}

std::vector<qsizetype> ItemList::Joined::holding(const QString &needle) const
{
    std::vector<qsizetype> found;
    const std::string wanted = needle.toStdString();
    size_t from = 0;
    while (from < text.size()) {
        const char *hit = findBytes(text.data() + from, text.data() + text.size(), wanted);
        if (!hit)
            break;
        const size_t at = size_t(hit - text.data());
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        found.push_back(qsizetype(next - starts.begin()) - 1);
        if (next == starts.end())
            break;
        from = *next; // one hit per item is enough
    }
    return found;
}

void ItemList::_join() const
{
    if (m_joined)
        return;
    m_names = m_skus = m_barcodes = Joined {};
    for (Joined *joined : {&m_names, &m_skus, &m_barcodes})
        joined->starts.reserve(size_t(m_items.size()) + 1);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Folded &folded = _folded(i);
        m_names.add(folded.name);
        m_skus.add(folded.sku);
        m_barcodes.addList(m_items.at(i).barcodes);
    }
    for (Joined *joined : {&m_names, &m_skus, &m_barcodes})
        joined->starts.push_back(joined->text.size());
    m_joined = true;
}

std::vector<PosItem> ItemList::_byName(std::vector<qsizetype> positions, qsizetype limit) const
{
    // Names compare by character code; equal names keep the list's order.
    const auto before = [this](qsizetype a, qsizetype b) {
        const int order = compareNames(m_items.at(a).name, m_items.at(b).name);
        return order != 0 ? order < 0 : a < b;
    };
    const auto end = positions.begin() + std::min<qsizetype>(limit, qsizetype(positions.size()));
    std::partial_sort(positions.begin(), end, positions.end(), before);
    std::vector<PosItem> found;
    found.reserve(size_t(end - positions.begin()));
    for (auto it = positions.begin(); it != end; ++it)
        found.push_back(m_items.at(*it));
    return found;
}

std::vector<PosItem> ItemList::search(const QString &query) const
{
    const QString code = format::latinDigits(query.trimmed());
    const QString folded = foldForSearch(query);
    const QStringList words = folded.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};

    if (!code.isEmpty()) {
        std::vector<qsizetype> exact;
        for (auto it = m_codes.constFind(code); it != m_codes.cend() && it.key() == code; ++it)
            exact.push_back(m_positions.value(it.value()));
        if (!exact.empty()) {
            std::sort(exact.begin(), exact.end());
            exact.erase(std::unique(exact.begin(), exact.end()), exact.end());
            std::vector<PosItem> found;
            for (qsizetype position : exact)
                found.push_back(m_items.at(position));
            return found;
        }
    }

    return _byName(
        m_index ? _lookUp(words, folded, code) : _scan(words, folded, code), searchLimit);
}

bool ItemList::_matches(
    qsizetype position, const QStringList &words, const QString &folded, const QString &code) const
{
    const Folded &text = _folded(position);
    if (std::all_of(words.cbegin(), words.cend(),
            [&text](const QString &word) { return text.name.contains(word); }))
        return true;
    const PosItem &item = m_items.at(position);
    if (item.sku && text.sku.contains(folded))
        return true;
    return code.size() >= 4
        && std::any_of(item.barcodes.cbegin(), item.barcodes.cend(),
            [&code](const QString &c) { return c.contains(code); });
}

std::vector<qsizetype> ItemList::_scan(
    const QStringList &words, const QString &folded, const QString &code) const
{
    // Each rule's candidates come from one pass over the joined texts and are then checked
    // against the item itself, so a needle never matches across two items.
    _join();
    const QString &longest = *std::max_element(words.cbegin(), words.cend(),
        [](const QString &a, const QString &b) { return a.size() < b.size(); });
    std::vector<qsizetype> partial;
    for (qsizetype i : m_names.holding(longest)) {
        const QString &name = _folded(i).name;
        if (std::all_of(words.cbegin(), words.cend(),
                [&name](const QString &word) { return name.contains(word); }))
            partial.push_back(i);
    }
    for (qsizetype i : m_skus.holding(folded)) {
        if (m_items.at(i).sku && _folded(i).sku.contains(folded))
            partial.push_back(i);
    }
    if (code.size() >= 4) {
        for (qsizetype i : m_barcodes.holding(code)) {
            const QStringList &codes = m_items.at(i).barcodes;
            if (std::any_of(codes.cbegin(), codes.cend(),
                    [&code](const QString &c) { return c.contains(code); }))
                partial.push_back(i);
        }
    }
    std::sort(partial.begin(), partial.end());
    partial.erase(std::unique(partial.begin(), partial.end()), partial.end());
    return partial;
}

std::vector<qsizetype> ItemList::_lookUp(
    const QStringList &words, const QString &folded, const QString &code) const
{
    const SearchIndex &index = *m_index;
    // The index numbers items in name order, so each rule's first matches are its first by
    // name; changed items are left to the check one by one below.
    std::vector<qsizetype> found = _changedPositions();
    std::erase_if(
        found, [&](qsizetype position) { return !_matches(position, words, folded, code); });
    const auto take = [&](const GramIndex &grams, std::vector<QStringView> needles,
                          const std::function<bool(uint32_t)> &holds) {
        qsizetype taken = 0;
        grams.candidates(needles, [&](uint32_t number) {
            const qint64 id = index.ids[number];
            if (m_changed.contains(id) || !holds(number))
                return true;
            found.push_back(m_positions.value(id));
            return ++taken < searchLimit;
        });
    };
    take(
        index.byName, std::vector<QStringView>(words.cbegin(), words.cend()), [&](uint32_t number) {
            const QStringView name = index.name(number);
            return std::all_of(words.cbegin(), words.cend(),
                [name](const QString &word) { return name.contains(word); });
        });
    take(index.bySku, {folded}, [&](uint32_t number) {
        return index.hasSku[number] && index.sku(number).contains(folded);
    });
    if (code.size() >= 4) {
        take(index.byCode, {code}, [&](uint32_t number) {
            const QStringList &codes = find(index.ids[number])->barcodes;
            return std::any_of(codes.cbegin(), codes.cend(),
                [&code](const QString &c) { return c.contains(code); });
        });
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<qsizetype> ItemList::_changedPositions() const
{
    std::vector<qsizetype> positions;
    for (qint64 id : m_changed) {
        const auto found = m_positions.constFind(id);
        if (found != m_positions.cend())
            positions.push_back(*found);
    }
    return positions;
}

std::optional<PosItem> ItemList::byCode(const QString &code) const
{
    const QString wanted = format::latinDigits(code.trimmed());
    if (wanted.isEmpty())
        return std::nullopt;
    std::optional<qint64> match;
    for (auto it = m_codes.constFind(wanted); it != m_codes.cend() && it.key() == wanted; ++it) {
        if (match && *match != it.value())
            return std::nullopt; // an ambiguous code is not guessed
        match = it.value();
    }
    if (!match)
        return std::nullopt;
    return m_items.at(m_positions.value(*match));
}

std::vector<PosItem> ItemList::list() const
{
    if (m_index) {
        std::vector<qsizetype> first = _changedPositions();
        qsizetype taken = 0;
        for (size_t number = 0; number < m_index->ids.size() && taken < listLimit; ++number) {
            const qint64 id = m_index->ids[number];
            if (m_changed.contains(id))
                continue;
            first.push_back(m_positions.value(id));
            ++taken;
        }
        return _byName(std::move(first), listLimit);
    }
    std::vector<qsizetype> all(size_t(m_items.size()));
    for (qsizetype i = 0; i < m_items.size(); ++i)
        all[size_t(i)] = i;
    return _byName(std::move(all), listLimit);
}

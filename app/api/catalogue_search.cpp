#include "catalogue_search.h"

#include "big_memory.h"
#include "format.h"
#include "search_index.h"

#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

namespace {

// What one code point becomes: itself, another code point, or nothing (0).
char32_t foldPoint(char32_t c)
{
    if (c >= 0x06F0 && c <= 0x06F9)
        return U'0' + (c - 0x06F0);
    if (c >= 0x0660 && c <= 0x0669)
        return U'0' + (c - 0x0660);
    // U+FEFF too: QString drops it at the start of UTF-8 and the bytes keep it, so the two
    // folds agree only when it is nothing.
    if ((c >= 0x064B && c <= 0x065F) || c == 0x0640 || c == 0xFEFF)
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
const char *findBytes(const char *begin, const char *end, std::string_view needle)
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

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

size_t codeHash(std::string_view code)
{
    return std::hash<std::string_view>()(code);
}

// What each UTF-16 unit becomes, looked up instead of worked out: 0 for nothing, a space for any
// white space (made one space between words later), else the folded character. Halves of
// surrogate pairs are worked out one by one.
const char16_t *foldTable()
{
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
    return table.get();
}

// The folded form of a character beyond the table; a space stands for any white space.
char32_t foldWide(char32_t c)
{
    return QChar::isSpace(c) ? U' ' : foldPoint(QChar::toLower(c));
}

// The character that begins at `at`, and the byte after it; none for anything but a shortest
// form of a Unicode scalar value.
[[gnu::always_inline]] inline std::optional<std::pair<char32_t, size_t>> decodeUtf8(
    std::string_view text, size_t at)
{
    const uint8_t lead = uint8_t(text[at]);
    if (lead < 0x80)
        return std::pair {char32_t(lead), at + 1};
    // Two bytes, as Persian and Arabic letters are, first.
    if (lead >= 0xC2 && lead < 0xE0 && at + 1 < text.size()
        && (uint8_t(text[at + 1]) & 0xC0) == 0x80)
        return std::pair {char32_t(lead & 0x1F) << 6 | (uint8_t(text[at + 1]) & 0x3F), at + 2};
    int follow = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        follow = 1;
        c = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        follow = 2;
        c = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        follow = 3;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - at <= size_t(follow))
        return std::nullopt;
    for (int i = 1; i <= follow; ++i) {
        const uint8_t next = uint8_t(text[at + size_t(i)]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    return std::pair {c, at + size_t(follow) + 1};
}

char *encodeUtf8(char *out, char32_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// Writes folded characters: a run of white space becomes one space between words, and what
// folds to nothing is left out.
template <typename Write> class FoldedText
{
public:
    explicit FoldedText(Write write)
        : m_write(write)
    {
    }

    void put(char32_t folded)
    {
        if (folded == U' ') {
            m_spaceDue = m_started;
            return;
        }
        if (folded == 0)
            return;
        if (m_spaceDue) {
            m_write(U' ');
            m_spaceDue = false;
        }
        m_write(folded);
        m_started = true;
    }

private:
    Write m_write;
    bool m_started = false;
    bool m_spaceDue = false;
};

// Appends the folded text.
void appendFolded(std::string &out, std::string_view text)
{
    const char16_t *const table = foldTable();
    const size_t from = out.size();
    // A folded character takes at most half as many bytes again (two become three at most).
    out.resize(from + text.size() + text.size() / 2);
    char *next = out.data() + from;
    FoldedText folded([&next](char32_t c) { next = encodeUtf8(next, c); });
    for (size_t at = 0; at < text.size();) {
        const auto decoded = decodeUtf8(text, at);
        if (!decoded) {
            // Broken UTF-8 is read as QString reads it.
            out.resize(from);
            out += foldForSearch(fromUtf8(text)).toStdString();
            return;
        }
        at = decoded->second;
        const char32_t c = decoded->first;
        folded.put(c < 0x10000 ? table[c] : foldWide(c));
    }
    out.resize(size_t(next - out.data()));
}

} // namespace

QString foldForSearch(const QString &text)
{
    const char16_t *const table = foldTable();
    const qsizetype size = text.size();
    QString out(size, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *next = begin;
    FoldedText folded([&next](char32_t c) {
        if (QChar::requiresSurrogates(c)) {
            *next++ = QChar::highSurrogate(c);
            *next++ = QChar::lowSurrogate(c);
        } else {
            *next++ = char16_t(c);
        }
    });
    // constData, not utf16: that one may write to a literal's string, and this runs on workers.
    const auto *in = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = in[i];
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1]))
                c = QChar::surrogateToUcs4(char16_t(c), in[++i]);
            folded.put(foldWide(c));
        } else {
            folded.put(table[c]);
        }
    }
    out.truncate(next - begin);
    return out;
}

char16_t *foldForSearch(std::string_view text, char16_t *out)
{
    const char16_t *const table = foldTable();
    char16_t *next = out;
    FoldedText folded([&next](char32_t c) {
        if (QChar::requiresSurrogates(c)) {
            *next++ = QChar::highSurrogate(c);
            *next++ = QChar::lowSurrogate(c);
        } else {
            *next++ = char16_t(c);
        }
    });
    for (size_t at = 0; at < text.size();) {
        const auto decoded = decodeUtf8(text, at);
        if (!decoded) {
            // Broken UTF-8 is read as QString reads it, a unit at most for every byte.
            const QString whole = foldForSearch(fromUtf8(text));
            std::copy_n(reinterpret_cast<const char16_t *>(whole.constData()), whole.size(), out);
            return out + whole.size();
        }
        at = decoded->second;
        const char32_t c = decoded->first;
        folded.put(c < 0x10000 ? table[c] : foldWide(c));
    }
    return next;
}

std::string foldForSearch(std::string_view text)
{
    std::string out;
    appendFolded(out, text);
    return out;
}

ItemList::ItemList()
{
    static std::atomic<quint64> lists = 0;
    m_identity = ++lists;
}

std::optional<PosItem> ItemList::find(qint64 variantId) const
{
    const qsizetype position = m_positions.value(variantId);
    if (position < 0)
        return std::nullopt;
    return m_items.item(position);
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

void ItemList::put(const PosItem &item)
{
    const qsizetype slot = m_items.size();
    if (!m_positions.add(item.variantId, slot)) {
        const qsizetype position = m_positions.value(item.variantId);
        if (m_items.item(position) == item)
            return;
        _unindex(position);
        m_items.replace(position, item);
        _index(position);
        _touch(item.variantId);
        m_folded.remove(item.variantId);
        m_scan.reset();
        return;
    }
    m_items.append(item);
    _index(slot);
    _touch(item.variantId);
    if (m_scan)
        m_scan->add(m_items, slot);
}

void ItemList::put(qint64 variantId, const ItemStore::Texts &texts, qint64 priceRial, double stock)
{
    const qsizetype position = m_items.size();
    if (!m_positions.add(variantId, position)) {
        PosItem item;
        item.variantId = variantId;
        item.name = fromUtf8(texts.name);
        if (texts.sku)
            item.sku = fromUtf8(*texts.sku);
        if (texts.barcode)
            item.barcode = fromUtf8(*texts.barcode);
        for (std::string_view code : texts.codes)
            item.barcodes.append(fromUtf8(code));
        if (texts.unit)
            item.unit = fromUtf8(*texts.unit);
        item.priceRial = priceRial;
        item.stock = stock;
        put(item);
        return;
    }
    m_items.append(variantId, texts, priceRial, stock);
    _index(position);
    _touch(variantId);
    if (m_scan)
        m_scan->add(m_items, position);
}

void ItemList::_touch(qint64 variantId)
{
    ++m_changes;
    if (m_logging)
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
        const qint64 id = m_items.variantId(i);
        if (variantIds.contains(id)) {
            _unindex(i);
            _touch(id);
            m_positions.remove(id);
            m_folded.remove(id);
            m_items.discard(i);
            continue;
        }
        if (kept != i) {
            m_items.move(i, kept);
            m_positions.set(id, kept);
        }
        ++kept;
    }
    m_items.truncate(kept);
    m_scan.reset();
}

void ItemList::clear()
{
    *this = ItemList();
}

void ItemList::_index(qsizetype position)
{
    const qint64 id = m_items.variantId(position);
    m_items.forEachCode(
        position, [&](std::string_view code) { m_codes.insert(codeHash(code), id); });
}

void ItemList::_unindex(qsizetype position)
{
    const qint64 id = m_items.variantId(position);
    m_items.forEachCode(
        position, [&](std::string_view code) { m_codes.remove(codeHash(code), id); });
}

bool ItemList::_hasCodeHolding(qsizetype position, const QString &code) const
{
    bool holds = false;
    m_items.forEachCode(position,
        [&](std::string_view stored) { holds = holds || fromUtf8(stored).contains(code); });
    return holds;
}

const ItemList::Folded &ItemList::_folded(qsizetype position) const
{
    const qint64 id = m_items.variantId(position);
    auto found = m_folded.find(id);
    if (found == m_folded.end()) {
        const std::optional<std::string_view> sku = m_items.sku(position);
        Folded folded {foldForSearch(fromUtf8(m_items.name(position))),
            sku ? foldForSearch(fromUtf8(*sku)) : QString()};
        found = m_folded.insert(id, std::move(folded));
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
    m_scan.reset();
    m_folded = {};
}

bool ItemList::wantsIndex() const
{
    return !m_index ? !isEmpty() : m_changed.size() > staleAfter;
}

void ItemList::Joined::close()
{
    text += '\n';
    starts.push_back(text.size());
}

bool ItemList::Joined::holds(qsizetype position, std::string_view needle) const
{
    const char *begin = text.data() + starts[size_t(position)];
    return findBytes(begin, text.data() + starts[size_t(position) + 1], needle);
}

std::vector<qsizetype> ItemList::Joined::holding(std::string_view needle) const
{
    std::vector<qsizetype> found;
    size_t from = 0;
    while (from < text.size()) {
        const char *hit = findBytes(text.data() + from, text.data() + text.size(), needle);
        if (!hit)
            break;
        const size_t at = size_t(hit - text.data());
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        found.push_back(qsizetype(next - starts.begin()) - 1);
        from = *next; // one hit per item is enough
    }
    return found;
}

void ItemList::Scan::add(const ItemStore &items, qsizetype position)
{
    appendFolded(names.text, items.name(position));
    names.close();
    addCodes(items, position);
}

void ItemList::Scan::addCodes(const ItemStore &items, qsizetype position)
{
    if (const std::optional<std::string_view> sku = items.sku(position))
        appendFolded(skus.text, *sku);
    skus.close();
    const size_t start = codes.text.size();
    items.forEachCode(position, [this, start](std::string_view code) {
        if (codes.text.size() != start)
            codes.text += '\n';
        codes.text += code;
    });
    codes.close();
}

void ItemList::Joined::append(Joined &&rest)
{
    const size_t shift = text.size();
    text += rest.text;
    starts.reserve(starts.size() + rest.starts.size() - 1);
    for (auto at = rest.starts.begin() + 1; at != rest.starts.end(); ++at)
        starts.push_back(*at + shift);
    rest = Joined();
}

// Folding a text takes up to half its size again for a moment, past what the text keeps.
constexpr size_t foldingRoom = 64 * 1024;
// A list this long has its names folded on two threads.
constexpr qsizetype shareFrom = 20000;

void ItemList::prepare() const
{
    if (m_index || m_scan)
        return;
    const qsizetype count = m_items.size();
    const auto nameBytes = [this](qsizetype from, qsizetype to) {
        size_t bytes = 0;
        for (qsizetype i = from; i < to; ++i)
            bytes += m_items.name(i).size() + 1;
        return bytes;
    };
    // Room for about as many bytes as the texts hold, and for every item: growing a text of
    // tens of megabytes copies it each time.
    const auto room = [count](Joined &joined, size_t bytes) {
        joined.text.reserve(bytes + foldingRoom);
        joined.starts.reserve(size_t(count) + 1);
        bigmemory::adviseHuge(joined.text);
        bigmemory::adviseHuge(joined.starts);
    };
    const auto names = [this](Joined &joined, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            appendFolded(joined.text, m_items.name(i));
            joined.close();
        }
    };
    // Names are most of the work: the second half of them is folded on another thread, beside
    // the SKUs and codes here.
    Scan scan;
    Joined laterNames;
    const qsizetype half = count < shareFrom ? count : count / 2;
    QFuture<void> later = QtConcurrent::run([&] {
        if (half == count)
            return;
        laterNames.text.reserve(nameBytes(half, count) + foldingRoom);
        laterNames.starts.reserve(size_t(count - half) + 1);
        bigmemory::adviseHuge(laterNames.text);
        bigmemory::adviseHuge(laterNames.starts);
        names(laterNames, half, count);
    });
    try {
        room(scan.names, nameBytes(0, count)); // the later half is put after the first
        names(scan.names, 0, half);
        size_t skus = 0;
        size_t codes = 0;
        for (qsizetype i = 0; i < count; ++i) {
            skus += m_items.sku(i).value_or(std::string_view()).size() + 1;
            m_items.forEachCode(i, [&codes](std::string_view code) { codes += code.size() + 1; });
        }
        room(scan.skus, skus);
        room(scan.codes, codes + size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            scan.addCodes(m_items, i);
    } catch (...) {
        later.waitForFinished(); // it reads what is on this stack
        throw;
    }
    later.waitForFinished();
    scan.names.append(std::move(laterNames));
    m_scan = std::move(scan);
}

const ItemList::Scan &ItemList::_scanTexts() const
{
    prepare();
    return *m_scan;
}

std::vector<PosItem> ItemList::_byName(std::vector<qsizetype> positions, qsizetype limit) const
{
    // Names compare by character code; equal names keep the list's order.
    const auto before = [this](qsizetype a, qsizetype b) {
        const int order = compareNames(m_items.name(a), m_items.name(b));
        return order != 0 ? order < 0 : a < b;
    };
    const auto end = positions.begin() + std::min<qsizetype>(limit, qsizetype(positions.size()));
    std::partial_sort(positions.begin(), end, positions.end(), before);
    std::vector<PosItem> found;
    found.reserve(size_t(end - positions.begin()));
    for (auto it = positions.begin(); it != end; ++it)
        found.push_back(m_items.item(*it));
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
        std::vector<qsizetype> exact = _withCode(code);
        if (!exact.empty()) {
            std::vector<PosItem> found;
            for (qsizetype position : exact)
                found.push_back(m_items.item(position));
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
    if (m_items.sku(position) && text.sku.contains(folded))
        return true;
    return code.size() >= 4 && _hasCodeHolding(position, code);
}

std::vector<qsizetype> ItemList::_scan(
    const QStringList &words, const QString &folded, const QString &code) const
{
    // Stored texts are whole characters; a needle with half of one holds nothing.
    if (!folded.isValidUtf16())
        return {};
    // Each rule's candidates come from one pass over the joined texts. A folded needle holds no
    // line break, so it never matches across two items; a code may, and is checked again.
    const Scan &scan = _scanTexts();
    std::vector<std::string> needles;
    for (const QString &word : words)
        needles.push_back(word.toStdString());
    std::sort(needles.begin(), needles.end(),
        [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    std::vector<qsizetype> partial;
    for (qsizetype i : scan.names.holding(needles.front())) {
        if (std::all_of(needles.cbegin() + 1, needles.cend(),
                [&](const std::string &needle) { return scan.names.holds(i, needle); }))
            partial.push_back(i);
    }
    std::ranges::copy(scan.skus.holding(folded.toStdString()), std::back_inserter(partial));
    if (code.size() >= 4) {
        for (qsizetype i : scan.codes.holding(code.toStdString())) {
            if (_hasCodeHolding(i, code))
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
    const auto take = [&](const auto &grams, std::vector<QStringView> needles,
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
    // A candidate's texts are folded to be checked: the index keeps no folded copy of them.
    std::vector<char16_t> buffer;
    const auto foldedText = [&buffer](std::string_view utf8) {
        buffer.resize(std::max(buffer.size(), utf8.size()));
        return QStringView(buffer.data(), foldForSearch(utf8, buffer.data()));
    };
    const auto position = [&](uint32_t number) { return m_positions.value(index.ids[number]); };
    take(
        index.byName, std::vector<QStringView>(words.cbegin(), words.cend()), [&](uint32_t number) {
            const QStringView name = foldedText(m_items.name(position(number)));
            return std::all_of(words.cbegin(), words.cend(),
                [name](const QString &word) { return name.contains(word); });
        });
    take(index.bySku, {folded}, [&](uint32_t number) {
        const std::optional<std::string_view> sku = m_items.sku(position(number));
        return sku && foldedText(*sku).contains(folded);
    });
    if (code.size() >= 4) {
        take(index.byCode, {code}, [&](uint32_t number) {
            return _hasCodeHolding(m_positions.value(index.ids[number]), code);
        });
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<qsizetype> ItemList::_withCode(const QString &code) const
{
    const QByteArray wanted = code.toUtf8();
    const size_t hash = codeHash(std::string_view(wanted.constData(), size_t(wanted.size())));
    std::vector<qsizetype> found;
    m_codes.forEach(hash, [&](qint64 id) {
        const qsizetype position = m_positions.value(id);
        // Equal hashes are no proof, and the texts compare as QStrings compare.
        bool holds = false;
        m_items.forEachCode(
            position, [&](std::string_view stored) { holds = holds || fromUtf8(stored) == code; });
        if (holds)
            found.push_back(position);
    });
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<qsizetype> ItemList::_changedPositions() const
{
    std::vector<qsizetype> positions;
    for (qint64 id : m_changed) {
        if (const qsizetype position = m_positions.value(id); position >= 0)
            positions.push_back(position);
    }
    return positions;
}

std::optional<PosItem> ItemList::byCode(const QString &code) const
{
    const QString wanted = format::latinDigits(code.trimmed());
    if (wanted.isEmpty())
        return std::nullopt;
    const std::vector<qsizetype> found = _withCode(wanted);
    // An ambiguous code is not guessed.
    if (found.size() != 1)
        return std::nullopt;
    return m_items.item(found.front());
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
    std::vector<qsizetype> all(static_cast<size_t>(size()));
    for (qsizetype i = 0; i < m_items.size(); ++i)
        all[size_t(i)] = i;
    return _byName(std::move(all), listLimit);
}

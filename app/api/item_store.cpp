#include "item_store.h"

#include <algorithm>
#include <bit>

namespace {

// The first chunk's size: a small list holds little.
constexpr uint32_t firstChunkSize = 256 * 1024;
// Chunks grow to this size unless one item's texts need more; from a huge page on, they lie
// in huge pages, so a large list's texts fault in a few pages rather than thousands.
constexpr uint32_t chunkSize = 8 * 1024 * 1024;
// The first chunk after one a copy holds: a few changes between two saves fill little.
constexpr uint32_t smallChunkSize = 4 * 1024;
// Below this many bytes let go of, writing the texts again is not worth it.
constexpr qint64 wasteWorthCompacting = 1024 * 1024;

char32_t decodeAt(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) & 0x3F : 0u; };
    const uint8_t lead = uint8_t(text[at]);
    if (lead < 0x80)
        return lead;
    if (lead < 0xE0)
        return (char32_t(lead & 0x1F) << 6) | byte(at + 1);
    if (lead < 0xF0)
        return (char32_t(lead & 0x0F) << 12) | (byte(at + 1) << 6) | byte(at + 2);
    return (char32_t(lead & 0x07) << 18) | (byte(at + 1) << 12) | (byte(at + 2) << 6)
        | byte(at + 3);
}

// The first UTF-16 unit of a character.
uint32_t firstUnit(char32_t c)
{
    return c < 0x10000 ? c : 0xD800 + ((c - 0x10000) >> 10);
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view view(const QByteArray &text)
{
    return std::string_view(text.constData(), size_t(text.size()));
}

// A PosItem's texts in UTF-8, held while they are stored.
struct Utf8Item
{
    QByteArray name;
    std::optional<QByteArray> sku;
    std::optional<QByteArray> barcode;
    std::vector<QByteArray> codes;
    std::optional<QByteArray> unit;

    explicit Utf8Item(const PosItem &item)
        : name(item.name.toUtf8())
    {
        if (item.sku)
            sku = item.sku->toUtf8();
        if (item.barcode)
            barcode = item.barcode->toUtf8();
        codes.reserve(size_t(item.barcodes.size()));
        for (const QString &code : item.barcodes)
            codes.push_back(code.toUtf8());
        if (item.unit)
            unit = item.unit->toUtf8();
    }

    ItemStore::Texts texts() const
    {
        const auto optional = [](const std::optional<QByteArray> &text) {
            return text ? std::optional(view(*text)) : std::nullopt;
        };
        ItemStore::Texts texts;
        texts.name = view(name);
        texts.sku = optional(sku);
        texts.barcode = optional(barcode);
        texts.codes.reserve(codes.size());
        for (const QByteArray &code : codes)
            texts.codes.push_back(view(code));
        texts.unit = optional(unit);
        return texts;
    }
};

} // namespace

int compareNames(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    // The first byte that differs, eight bytes at a time: names often share long beginnings.
    size_t at = 0;
    for (; at + 8 <= common; at += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a.data() + at, 8);
        std::memcpy(&y, b.data() + at, 8);
        if (x != y) {
            const uint64_t differ = x ^ y;
            at += size_t(std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                    : std::countl_zero(differ))
                / 8;
            break;
        }
    }
    while (at < common && a[at] == b[at])
        ++at;
    if (at == common)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Both texts share the bytes before `at`, so the character that differs begins at the same
    // place in both.
    while (at > 0 && (uint8_t(a[at]) & 0xC0) == 0x80)
        --at;
    const char32_t x = decodeAt(a, at);
    const char32_t y = decodeAt(b, at);
    if (firstUnit(x) != firstUnit(y))
        return firstUnit(x) < firstUnit(y) ? -1 : 1;
    return x < y ? -1 : 1; // one high surrogate: the low ones follow the characters' order
}

void ItemStore::reserve(qsizetype size)
{
    // A little over: the size may be a guess, and growing past it would copy every record. What
    // is not used is never touched.
    m_records.reserve(size + size / 32);
    bigmemory::adviseHuge(m_records.constData(), size_t(m_records.capacity()) * sizeof(Record));
}

void ItemStore::append(qint64 variantId, const Texts &texts, qint64 priceRial, double stock)
{
    _compactIfWasteful();
    m_records.append(_record(variantId, texts, priceRial, stock));
}

void ItemStore::append(const PosItem &item)
{
    const Utf8Item texts(item);
    append(item.variantId, texts.texts(), item.priceRial, item.stock);
}

void ItemStore::replace(qsizetype position, const PosItem &item)
{
    const Utf8Item utf8(item);
    const Texts texts = utf8.texts();
    Record &record = m_records[position];
    if (_sameTexts(record, texts)) {
        record.variantId = item.variantId;
        record.priceRial = item.priceRial;
        record.stock = item.stock;
        return;
    }
    _compactIfWasteful();
    discard(position);
    m_records[position] = _record(item.variantId, texts, item.priceRial, item.stock);
}

void ItemStore::discard(qsizetype position)
{
    m_wasted += m_records.at(position).textSize();
}

ItemStore::Record ItemStore::_record(
    qint64 variantId, const Texts &texts, qint64 priceRial, double stock)
{
    Record record;
    record.variantId = variantId;
    record.priceRial = priceRial;
    record.stock = stock;
    record.nameSize = uint32_t(texts.name.size());
    record.skuSize = texts.sku ? uint32_t(texts.sku->size()) : 0;
    const bool barcodeFirst = _barcodeIsFirstCode(texts);
    record.barcodeSize = texts.barcode && !barcodeFirst ? uint32_t(texts.barcode->size()) : 0;
    for (std::string_view code : texts.codes)
        record.codesSize += uint32_t(sizeof(uint32_t) + code.size());
    record.unit = _unit(texts.unit);
    record.flags = (texts.sku ? hasSku : 0) | (texts.barcode ? hasBarcode : 0)
        | (barcodeFirst ? barcodeIsFirstCode : 0);

    char *out = _place(record);
    const auto put = [&out](std::string_view text) {
        if (!text.empty())
            std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    put(texts.name);
    put(texts.sku.value_or(std::string_view()));
    put(barcodeFirst ? std::string_view() : texts.barcode.value_or(std::string_view()));
    for (std::string_view code : texts.codes) {
        const auto codeSize = uint32_t(code.size());
        std::memcpy(out, &codeSize, sizeof codeSize);
        out += sizeof codeSize;
        put(code);
    }
    return record;
}

char *ItemStore::_place(Record &record)
{
    const uint32_t size = record.textSize();
    // A chunk a copy holds is never written again, so that the copy may be read on another
    // thread while this one writes. What is left of it counts as let go of.
    const bool shared = !m_chunks.empty() && m_chunks.back().use_count() > 1;
    if (m_chunks.empty() || shared || m_chunks.back()->capacity - m_chunks.back()->used < size) {
        uint32_t capacity = firstChunkSize;
        if (!m_chunks.empty()) {
            const Chunk &last = *m_chunks.back();
            m_bytes += last.capacity - last.used;
            m_wasted += last.capacity - last.used;
            capacity = shared ? smallChunkSize : std::min(chunkSize, last.capacity * 2);
        }
        auto chunk = std::make_shared<Chunk>();
        chunk->capacity = std::max(capacity, size);
        chunk->bytes = bigmemory::allocate(chunk->capacity);
        m_chunks.push_back(std::move(chunk));
    }
    Chunk &chunk = *m_chunks.back();
    record.chunk = uint32_t(m_chunks.size() - 1);
    record.at = chunk.used;
    chunk.used += size;
    m_bytes += size;
    return chunk.bytes.get() + record.at;
}

bool ItemStore::_sameTexts(const Record &record, const Texts &texts) const
{
    if (record.unit != 0 ? !texts.unit || view(m_unitTexts.at(record.unit - 1)) != *texts.unit
                         : texts.unit.has_value())
        return false;
    const bool barcodeFirst = _barcodeIsFirstCode(texts);
    if (bool(record.flags & hasSku) != texts.sku.has_value()
        || bool(record.flags & hasBarcode) != texts.barcode.has_value()
        || bool(record.flags & barcodeIsFirstCode) != barcodeFirst)
        return false;
    const char *at = _text(record);
    const auto same = [&at](std::string_view text, uint32_t size) {
        const bool equal = std::string_view(at, size) == text;
        at += size;
        return equal;
    };
    if (!same(texts.name, record.nameSize)
        || !same(texts.sku.value_or(std::string_view()), record.skuSize)
        || !same(barcodeFirst ? std::string_view() : texts.barcode.value_or(std::string_view()),
            record.barcodeSize))
        return false;
    size_t code = 0;
    bool equal = true;
    _forEachCode(record, [&](std::string_view stored) {
        equal = equal && code < texts.codes.size() && texts.codes[code] == stored;
        ++code;
    });
    return equal && code == texts.codes.size();
}

uint32_t ItemStore::_unit(std::optional<std::string_view> unit)
{
    if (!unit)
        return 0;
    if (m_lastUnit != 0 && view(m_unitTexts.at(m_lastUnit - 1)) == *unit)
        return m_lastUnit;
    const QByteArray text(unit->data(), qsizetype(unit->size()));
    uint32_t &place = m_unitPlaces[text];
    if (place == 0) {
        m_units.append(QString::fromUtf8(text));
        m_unitTexts.append(text);
        place = uint32_t(m_units.size());
    }
    m_lastUnit = place;
    return place;
}

void ItemStore::_compactIfWasteful()
{
    if (m_wasted < wasteWorthCompacting || m_wasted * 2 < m_bytes)
        return;
    // Into fresh chunks: the old ones may be held by copies.
    std::vector<std::shared_ptr<Chunk>> chunks;
    std::swap(chunks, m_chunks);
    m_bytes = 0;
    m_wasted = 0;
    for (Record &record : m_records) {
        const char *from = chunks[record.chunk]->bytes.get() + record.at;
        char *to = _place(record);
        if (record.textSize() != 0)
            std::memcpy(to, from, record.textSize());
    }
}

PosItem ItemStore::item(qsizetype position) const
{
    const Record &record = m_records.at(position);
    const char *at = _text(record);
    PosItem item;
    item.variantId = record.variantId;
    item.name = fromUtf8(std::string_view(at, record.nameSize));
    at += record.nameSize;
    if (record.flags & hasSku)
        item.sku = fromUtf8(std::string_view(at, record.skuSize));
    at += record.skuSize;
    if ((record.flags & hasBarcode) && !(record.flags & barcodeIsFirstCode))
        item.barcode = fromUtf8(std::string_view(at, record.barcodeSize));
    _forEachCode(record, [&item](std::string_view code) { item.barcodes.append(fromUtf8(code)); });
    if (record.flags & barcodeIsFirstCode)
        item.barcode = item.barcodes.front();
    if (record.unit != 0)
        item.unit = m_units.at(record.unit - 1);
    item.priceRial = record.priceRial;
    item.stock = record.stock;
    return item;
}

std::string_view ItemStore::name(qsizetype position) const
{
    const Record &record = m_records.at(position);
    return std::string_view(_text(record), record.nameSize);
}

std::optional<std::string_view> ItemStore::sku(qsizetype position) const
{
    const Record &record = m_records.at(position);
    if (!(record.flags & hasSku))
        return std::nullopt;
    return std::string_view(_text(record) + record.nameSize, record.skuSize);
}

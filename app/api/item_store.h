#pragma once

#include "big_memory.h"
#include "pos_models.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The order of goods by name over UTF-8 text: the order of QString's comparison, UTF-16 unit by
// unit, which differs from the order of the bytes where a character beyond U+FFFF meets one
// from U+E000 to U+FFFF.
int compareNames(std::string_view a, std::string_view b);

// The goods of a price list in little memory: a small fixed record per item, with its numbers
// and where its texts lie, and the texts in UTF-8 in chunks of bytes; units are kept once.
// A copy is cheap and independent: it shares the records until one side changes them, and the
// chunks, whose bytes are never written again once a copy holds them.
class ItemStore
{
public:
    // An item's texts in UTF-8.
    struct Texts
    {
        std::string_view name;
        std::optional<std::string_view> sku;
        std::optional<std::string_view> barcode;
        std::vector<std::string_view> codes; // the main barcode first, each code once
        std::optional<std::string_view> unit;
    };

    qsizetype size() const { return m_records.size(); }
    void reserve(qsizetype size);
    void squeeze() { m_records.squeeze(); }

    void append(qint64 variantId, const Texts &texts, qint64 priceRial, double stock);
    void append(const PosItem &item);
    // Gives the item at `position` this content; its texts are written again only if they differ.
    void replace(qsizetype position, const PosItem &item);
    // Lets go of the item at `position`, which a later move or truncate overwrites.
    void discard(qsizetype position);
    void move(qsizetype from, qsizetype to) { m_records[to] = m_records.at(from); }
    void truncate(qsizetype size) { m_records.resize(size); }

    PosItem item(qsizetype position) const;
    qint64 variantId(qsizetype position) const { return m_records.at(position).variantId; }
    std::string_view name(qsizetype position) const;
    std::optional<std::string_view> sku(qsizetype position) const;
    // Calls f(code) for every code of the item, the main barcode first.
    template <typename F> void forEachCode(qsizetype position, F f) const
    {
        _forEachCode(m_records.at(position), f);
    }

private:
    // The main barcode is mostly the first of the codes too, and is then kept there alone.
    enum Flag : uint8_t { hasSku = 1, hasBarcode = 2, barcodeIsFirstCode = 4 };

    struct Record
    {
        qint64 variantId = 0;
        qint64 priceRial = 0;
        double stock = 0;
        uint32_t chunk = 0;
        uint32_t at = 0; // name, SKU, barcode (unless the first code) and the codes, each code
                         // after its size
        uint32_t nameSize = 0;
        uint32_t skuSize = 0;
        uint32_t barcodeSize = 0;
        uint32_t codesSize = 0;
        uint32_t unit = 0; // 1 + its place in m_units; 0 for none
        uint8_t flags = 0;

        uint32_t textSize() const { return nameSize + skuSize + barcodeSize + codesSize; }
    };

    struct Chunk
    {
        bigmemory::Bytes bytes;
        uint32_t capacity = 0;
        uint32_t used = 0;
    };

    const char *_text(const Record &record) const
    {
        return m_chunks[record.chunk]->bytes.get() + record.at;
    }
    template <typename F> void _forEachCode(const Record &record, F f) const
    {
        const char *at = _text(record) + record.nameSize + record.skuSize + record.barcodeSize;
        const char *const end = at + record.codesSize;
        while (at != end) {
            uint32_t size = 0;
            std::memcpy(&size, at, sizeof size);
            at += sizeof size;
            f(std::string_view(at, size));
            at += size;
        }
    }
    static bool _barcodeIsFirstCode(const Texts &texts)
    {
        return texts.barcode && !texts.codes.empty() && texts.codes.front() == *texts.barcode;
    }
    Record _record(qint64 variantId, const Texts &texts, qint64 priceRial, double stock);
    // Room for the record's texts, in the last chunk or a new one; sets where they lie.
    char *_place(Record &record);
    bool _sameTexts(const Record &record, const Texts &texts) const;
    uint32_t _unit(std::optional<std::string_view> unit);
    // Writes the texts again into fresh chunks once most of the bytes held are let go of.
    void _compactIfWasteful();

    QList<Record> m_records;
    std::vector<std::shared_ptr<Chunk>> m_chunks;
    QList<QString> m_units;
    QList<QByteArray> m_unitTexts; // the same in UTF-8
    QHash<QByteArray, uint32_t> m_unitPlaces;
    uint32_t m_lastUnit = 0; // units mostly repeat
    qint64 m_bytes = 0; // in chunks
    qint64 m_wasted = 0; // of those, let go of
};

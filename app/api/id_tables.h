#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

// The price list's two lookups by number, laid out flat: a list of a million goods fills them in
// one pass, with no node allocated per item and each lookup mostly within one cache line.

// A variant -> its position in the list. Variant ids mostly come dense and ascending, so they
// lie in a plain array from the first one on, four bytes each and filled in order; ids that
// would leave that array mostly empty go to a table by open addressing with linear probing.
class PositionTable
{
public:
    qsizetype size() const { return qsizetype(m_size); }
    void reserve(qsizetype size);
    // Gives back the room kept for growth.
    void squeeze();

    // The position of `id`, or -1.
    qsizetype value(qint64 id) const
    {
        const size_t offset = _offset(id);
        if (offset < m_dense.size() && m_dense[offset] != 0)
            return qsizetype(m_dense[offset] - 1);
        if (m_hashed == 0)
            return -1;
        for (size_t at = _home(id);; at = (at + 1) & m_mask) {
            const Slot &slot = m_slots[at];
            if (slot.position == 0)
                return -1;
            if (slot.id == id)
                return qsizetype(slot.position - 1);
        }
    }
    bool contains(qint64 id) const { return value(id) >= 0; }
    // Adds `id` at `position` unless it is there already; true when it was added.
    bool add(qint64 id, qsizetype position);
    // Sets the position of `id`, adding it if absent.
    void set(qint64 id, qsizetype position);
    void remove(qint64 id);

private:
    struct Slot
    {
        qint64 id = 0;
        uint64_t position = 0; // 1 + the position; 0: free
    };

    // Where `id` lies in the array; past its end for an id before the first.
    size_t _offset(qint64 id) const { return size_t(uint64_t(id) - uint64_t(m_base)); }
    // Whether the array may grow to hold `id` and stay at least half full.
    bool _fitsDense(qint64 id, qsizetype position) const;
    size_t _home(qint64 id) const
    {
        return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    static size_t _capacityFor(size_t size);
    // The slot of `id`, or the vacant one where it would go; the table has room.
    size_t _find(qint64 id) const
    {
        size_t at = _home(id);
        while (m_slots[at].position != 0 && m_slots[at].id != id)
            at = (at + 1) & m_mask;
        return at;
    }
    bool _addHashed(qint64 id, qsizetype position);
    void _grow();
    void _rehash(size_t capacity);

    std::vector<uint32_t> m_dense; // by id - m_base: 1 + the position; 0: none
    qint64 m_base = 0;
    size_t m_inDense = 0;
    size_t m_expected = 0; // ids the list expects, for the array's first size
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_hashed = 0;
    size_t m_size = 0;
};

// A code's hash -> the variants that have a code of that hash, each hash once in a table by open
// addressing, its variants chained in one array. A hash is kept in 32 bits, so codes whose
// hashes share those may share a chain: callers compare the codes themselves.
class CodeTable
{
public:
    void reserve(qsizetype size);
    void squeeze();
    void insert(uint64_t hash, qint64 id);
    // Takes every link of `id` under `hash` away.
    void remove(uint64_t hash, qint64 id);
    // Calls f(id) for every variant under `hash`, and maybe for some of another hash.
    template <typename F> void forEach(uint64_t hash, F f) const
    {
        if (m_slots.empty())
            return;
        const uint32_t tag = _tag(hash);
        for (size_t at = _home(tag);; at = (at + 1) & m_mask) {
            const Slot &slot = m_slots[at];
            if (slot.head == vacant)
                return;
            if (slot.tag == tag) {
                for (uint32_t link = slot.head; link != vacant && link != emptied;
                     link = m_links[link - 1].next)
                    f(m_links[link - 1].id);
                return;
            }
        }
    }

private:
    static constexpr uint32_t vacant = 0;
    static constexpr uint32_t emptied = UINT32_MAX; // a key whose variants all went

    struct Slot
    {
        uint32_t tag = 0;
        uint32_t head = vacant; // 1 + the first link, or vacant, or emptied
    };
    struct Link
    {
        qint64 id = 0;
        uint32_t next = 0; // 1 + the next link; 0: none
    };

    static uint32_t _tag(uint64_t hash) { return uint32_t(hash ^ (hash >> 32)); }
    size_t _home(uint32_t tag) const
    {
        return size_t((uint64_t(tag) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    // The slot of `tag`, or the vacant one where it would go; the table has room.
    size_t _find(uint32_t tag) const
    {
        size_t at = _home(tag);
        while (m_slots[at].head != vacant && m_slots[at].tag != tag)
            at = (at + 1) & m_mask;
        return at;
    }
    void _rehash(size_t capacity);

    std::vector<Slot> m_slots;
    std::vector<Link> m_links;
    uint32_t m_free = 0; // a chain of links let go of, as head
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_keys = 0;
};

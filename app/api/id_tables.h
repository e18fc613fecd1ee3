#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

// The price list's two lookups by number, laid out flat: a list of a million goods fills them in
// one pass, with no node allocated per item and each lookup mostly within one cache line.

// A variant -> its position in the list, by open addressing with linear probing.
class PositionTable
{
public:
    qsizetype size() const { return qsizetype(m_size); }
    void reserve(qsizetype size);
    // Gives back the room kept for growth.
    void squeeze() { _rehash(_capacityFor(m_size)); }

    // The position of `id`, or -1.
    qsizetype value(qint64 id) const
    {
        if (m_slots.empty())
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

    size_t _home(qint64 id) const
    {
        return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    static size_t _capacityFor(size_t size);
    // The slot of `id`, or the free one where it would go; the table has room.
    size_t _find(qint64 id) const
    {
        size_t at = _home(id);
        while (m_slots[at].position != 0 && m_slots[at].id != id)
            at = (at + 1) & m_mask;
        return at;
    }
    void _grow();
    void _rehash(size_t capacity);

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_size = 0;
};

// A code's hash -> the variants that have a code of that hash, each hash once in a table by open
// addressing, its variants chained in one array.
class CodeTable
{
public:
    void reserve(qsizetype size);
    void squeeze();
    void insert(uint64_t hash, qint64 id);
    // Takes every link of `id` under `hash` away.
    void remove(uint64_t hash, qint64 id);
    // Calls f(id) for every variant under `hash`.
    template <typename F> void forEach(uint64_t hash, F f) const
    {
        if (m_slots.empty())
            return;
        for (size_t at = _home(hash);; at = (at + 1) & m_mask) {
            const Slot &slot = m_slots[at];
            if (!slot.used)
                return;
            if (slot.hash == hash) {
                for (uint32_t link = slot.head; link != 0; link = m_links[link - 1].next)
                    f(m_links[link - 1].id);
                return;
            }
        }
    }

private:
    struct Slot
    {
        uint64_t hash = 0;
        uint32_t head = 0; // 1 + the first link; 0: none (a key whose variants all went)
        bool used = false;
    };
    struct Link
    {
        qint64 id = 0;
        uint32_t next = 0; // as head
    };

    size_t _home(uint64_t hash) const { return size_t((hash * 0x9E3779B97F4A7C15ull) >> m_shift); }
    // The slot of `hash`, or the free one where it would go; the table has room.
    size_t _find(uint64_t hash) const
    {
        size_t at = _home(hash);
        while (m_slots[at].used && m_slots[at].hash != hash)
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

#include "id_tables.h"

#include <algorithm>
#include <bit>

namespace {

// Tables stay at most half full: linear probing then mostly ends at the first slot.
size_t slotsFor(size_t size)
{
    return std::bit_ceil(std::max<size_t>(16, size * 2));
}

} // namespace

size_t PositionTable::_capacityFor(size_t size)
{
    return size == 0 ? 0 : slotsFor(size);
}

void PositionTable::reserve(qsizetype size)
{
    if (size_t(size) * 2 > m_slots.size())
        _rehash(slotsFor(size_t(size)));
}

void PositionTable::_rehash(size_t capacity)
{
    if (capacity == m_slots.size())
        return;
    std::vector<Slot> slots(capacity);
    std::swap(slots, m_slots);
    m_mask = capacity == 0 ? 0 : capacity - 1;
    m_shift = capacity == 0 ? 64 : 64 - std::countr_zero(capacity);
    for (const Slot &slot : slots) {
        if (slot.position != 0)
            m_slots[_find(slot.id)] = slot;
    }
}

void PositionTable::_grow()
{
    if ((m_size + 1) * 2 > m_slots.size())
        _rehash(slotsFor(m_size + 1));
}

bool PositionTable::add(qint64 id, qsizetype position)
{
    _grow();
    Slot &slot = m_slots[_find(id)];
    if (slot.position != 0)
        return false;
    slot = {id, uint64_t(position) + 1};
    ++m_size;
    return true;
}

void PositionTable::set(qint64 id, qsizetype position)
{
    if (!add(id, position))
        m_slots[_find(id)].position = uint64_t(position) + 1;
}

void PositionTable::remove(qint64 id)
{
    if (m_slots.empty())
        return;
    const size_t at = _find(id);
    if (m_slots[at].position == 0)
        return;
    // Moves back the slots after it that may not stay beyond a gap, so that no lookup stops short.
    size_t gap = at;
    for (size_t next = (gap + 1) & m_mask; m_slots[next].position != 0;
         next = (next + 1) & m_mask) {
        const size_t home = _home(m_slots[next].id);
        // Whether `home` lies cyclically in (gap, next]: then the slot stays where it is.
        const bool stays = gap < next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (!stays) {
            m_slots[gap] = m_slots[next];
            gap = next;
        }
    }
    m_slots[gap] = Slot();
    --m_size;
}

void CodeTable::reserve(qsizetype size)
{
    m_links.reserve(size_t(size));
    if (size_t(size) * 2 > m_slots.size())
        _rehash(slotsFor(size_t(size)));
}

void CodeTable::squeeze()
{
    m_links.shrink_to_fit();
    _rehash(m_keys == 0 ? 0 : slotsFor(m_keys));
}

void CodeTable::_rehash(size_t capacity)
{
    if (capacity == m_slots.size())
        return;
    std::vector<Slot> slots(capacity);
    std::swap(slots, m_slots);
    m_mask = capacity == 0 ? 0 : capacity - 1;
    m_shift = capacity == 0 ? 64 : 64 - std::countr_zero(capacity);
    m_keys = 0;
    for (const Slot &slot : slots) {
        // A key whose variants all went is dropped here.
        if (!slot.used || slot.head == 0)
            continue;
        m_slots[_find(slot.hash)] = slot;
        ++m_keys;
    }
}

void CodeTable::insert(uint64_t hash, qint64 id)
{
    if ((m_keys + 1) * 2 > m_slots.size())
        _rehash(slotsFor(m_keys + 1));
    Slot &slot = m_slots[_find(hash)];
    if (!slot.used) {
        slot = {hash, 0, true};
        ++m_keys;
    }
    uint32_t link = m_free;
    if (link != 0) {
        m_free = m_links[link - 1].next;
        m_links[link - 1] = {id, slot.head};
    } else {
        m_links.push_back({id, slot.head});
        link = uint32_t(m_links.size());
    }
    slot.head = link;
}

void CodeTable::remove(uint64_t hash, qint64 id)
{
    if (m_slots.empty())
        return;
    const size_t at = _find(hash);
    if (!m_slots[at].used)
        return;
    // The key itself stays, empty, until the next rehash: removals are few.
    uint32_t *from = &m_slots[at].head;
    while (*from != 0) {
        Link &link = m_links[*from - 1];
        if (link.id != id) {
            from = &link.next;
            continue;
        }
        const uint32_t gone = *from;
        *from = link.next;
        link.next = m_free;
        m_free = gone;
    }
}

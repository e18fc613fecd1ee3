/*
 * Fills and edits the price list's two flat lookup tables. PositionTable puts each id either in a
 * dense array, at its offset from the array's first id, or in an open-addressed table when the
 * array would grow too sparse. Lookups, set and remove all try the array first. CodeTable keeps
 * one slot per 32-bit tag, whose head starts a chain of links in one shared array. Freed links are
 * reused through a free list, and emptied tags are dropped only at the next rehash.
 */
#include "id_tables.h"

#include "big_memory.h"

#include <algorithm>
#include <bit>

namespace {

// Tables stay at most half full: linear probing then mostly ends at the first slot.
size_t slotsFor(size_t size)
{
    // The result is at least 16 and a power of two at or above twice the count, so a mask can wrap
    // indexes. For example, 10 ids give bit_ceil(20) = 32, and 5 ids give 16.
    return std::bit_ceil(std::max<size_t>(16, size * 2));
}

} // namespace

// Unlike slotsFor, a size of 0 gets no slots at all, so squeeze can free the hashed part entirely.
size_t PositionTable::_capacityFor(size_t size)
{
    return size == 0 ? 0 : slotsFor(size);
}

// Only records the largest size asked for. The array and the table are sized from it when the
// first ids arrive.
void PositionTable::reserve(qsizetype size)
{
    m_expected = std::max(m_expected, size_t(size));
}

// Only the hashed table is resized. The dense array keeps its length and gives back only its spare
// capacity.
void PositionTable::squeeze()
{
    m_dense.shrink_to_fit();
    _rehash(_capacityFor(m_hashed));
}

// A position of UINT32_MAX or more cannot be stored as 1 + position in 32 bits, so it always goes
// hashed. Otherwise an id fits inside the current array or within twice the dense count plus 64 of
// the base: with 100 dense ids, offsets up to 265 fit. An id below the base gives a huge offset
// and goes hashed.
bool PositionTable::_fitsDense(qint64 id, qsizetype position) const
{
    if (uint64_t(position) >= UINT32_MAX)
        return false;
    if (m_inDense == 0)
        return true; // the array starts again at this id
    const size_t offset = _offset(id);
    return offset < m_dense.size() || offset < 2 * (m_inDense + 1) + 64;
}

// The existing value is checked first, so an id is never stored twice in either part. An array
// holding no ids is cleared and rebased on this id. Growth reserves the largest of double the
// capacity, the expected count and 64, so ascending ids reallocate rarely.
bool PositionTable::add(qint64 id, qsizetype position)
{
    if (value(id) >= 0)
        return false;
    if (!_fitsDense(id, position))
        return _addHashed(id, position);
    if (m_inDense == 0) {
        m_dense.clear();
        m_base = id;
    }
    const size_t offset = _offset(id);
    if (offset >= m_dense.size()) {
        if (offset >= m_dense.capacity()) {
            m_dense.reserve(std::max({offset + 1, m_dense.capacity() * 2, m_expected, size_t(64)}));
            bigmemory::adviseHuge(m_dense);
        }
        m_dense.resize(offset + 1);
    }
    m_dense[offset] = uint32_t(position) + 1;
    ++m_inDense;
    ++m_size;
    return true;
}

bool PositionTable::_addHashed(qint64 id, qsizetype position)
{
    // A list whose ids are not dense at all is mostly here: room for all at once.
    if (m_slots.empty() && m_inDense < 1024 && m_expected > 0)
        _rehash(slotsFor(m_expected));
    // Keeps the table at most half full after this insert, so _find always reaches a free slot.
    _grow();
    Slot &slot = m_slots[_find(id)];
    // The slot _find returns is the free one, since add already found the id absent.
    slot = {id, uint64_t(position) + 1};
    ++m_hashed;
    ++m_size;
    return true;
}

// Builds the new table aside, swaps it in and reinserts every used slot. m_shift keeps the top
// log2(capacity) bits of the multiplied id, so 32 slots give a shift of 59. Capacity 0 gives shift
// 64 and no slots, and squeeze asks for it only when m_hashed is 0.
void PositionTable::_rehash(size_t capacity)
{
    if (capacity == m_slots.size())
        return;
    std::vector<Slot> slots;
    slots.reserve(capacity);
    bigmemory::adviseHuge(slots);
    slots.resize(capacity);
    std::swap(slots, m_slots);
    m_mask = capacity == 0 ? 0 : capacity - 1;
    m_shift = capacity == 0 ? 64 : 64 - std::countr_zero(capacity);
    for (const Slot &slot : slots) {
        if (slot.position != 0)
            m_slots[_find(slot.id)] = slot;
    }
}

// Grows when one more id would pass half full. With 16 slots, the ninth hashed id triggers a
// rehash to 32.
void PositionTable::_grow()
{
    if ((m_hashed + 1) * 2 > m_slots.size())
        _rehash(slotsFor(m_hashed + 1));
}

// A dense entry is updated in place unless the new position no longer fits 32 bits. In that case
// it is removed and re-added, which sends it to the hashed table. An id found in neither part is
// added.
void PositionTable::set(qint64 id, qsizetype position)
{
    const size_t offset = _offset(id);
    if (offset < m_dense.size() && m_dense[offset] != 0) {
        if (uint64_t(position) < UINT32_MAX) {
            m_dense[offset] = uint32_t(position) + 1;
            return;
        }
        remove(id);
    }
    if (m_hashed != 0) {
        Slot &slot = m_slots[_find(id)];
        if (slot.position != 0) {
            slot.position = uint64_t(position) + 1;
            return;
        }
    }
    add(id, position);
}

void PositionTable::remove(qint64 id)
{
    // A cleared dense entry leaves a zero hole: the array keeps its length and m_base stays.
    const size_t offset = _offset(id);
    if (offset < m_dense.size() && m_dense[offset] != 0) {
        m_dense[offset] = 0;
        --m_inDense;
        --m_size;
        return;
    }
    if (m_hashed == 0)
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
    // The last slot that was moved from, or the removed slot if nothing moved, becomes free.
    m_slots[gap] = Slot();
    --m_hashed;
    --m_size;
}

// Unlike PositionTable, sizes the slots right away, and gives the links array room for one link
// per expected id.
void CodeTable::reserve(qsizetype size)
{
    m_links.reserve(size_t(size));
    bigmemory::adviseHuge(m_links);
    if (size_t(size) * 2 > m_slots.size())
        _rehash(slotsFor(size_t(size)));
}

// Rehashing to the live key count also drops every emptied key.
void CodeTable::squeeze()
{
    m_links.shrink_to_fit();
    _rehash(m_keys == 0 ? 0 : slotsFor(m_keys));
}

// m_keys is recounted from the slots carried over, since emptied ones are skipped.
void CodeTable::_rehash(size_t capacity)
{
    if (capacity == m_slots.size())
        return;
    std::vector<Slot> slots;
    slots.reserve(capacity);
    bigmemory::adviseHuge(slots);
    slots.resize(capacity);
    std::swap(slots, m_slots);
    m_mask = capacity == 0 ? 0 : capacity - 1;
    m_shift = capacity == 0 ? 64 : 64 - std::countr_zero(capacity);
    m_keys = 0;
    for (const Slot &slot : slots) {
        // A key whose variants all went is dropped here.
        if (slot.head == vacant || slot.head == emptied)
            continue;
        m_slots[_find(slot.tag)] = slot;
        ++m_keys;
    }
}

// Room is checked before the tag is looked up, so a new tag always finds a vacant slot. A vacant
// or emptied key starts a chain of one. Each new link goes in front and reuses a freed link first.
// Inserting the same id twice adds a second link.
void CodeTable::insert(uint64_t hash, qint64 id)
{
    if ((m_keys + 1) * 2 > m_slots.size())
        _rehash(slotsFor(m_keys + 1));
    const uint32_t tag = _tag(hash);
    Slot &slot = m_slots[_find(tag)];
    if (slot.head == vacant) {
        slot = {tag, emptied};
        ++m_keys;
    }
    const uint32_t next = slot.head == emptied ? 0 : slot.head;
    uint32_t link = m_free;
    if (link != 0) {
        m_free = m_links[link - 1].next;
        m_links[link - 1] = {id, next};
    } else {
        m_links.push_back({id, next});
        link = uint32_t(m_links.size());
    }
    slot.head = link;
}

// Unlinks every link of `id` in the chain and pushes each onto the free list. `from` points either
// at the head or at the previous link's next, so one step unlinks at either place.
void CodeTable::remove(uint64_t hash, qint64 id)
{
    if (m_slots.empty())
        return;
    const size_t at = _find(_tag(hash));
    if (m_slots[at].head == vacant || m_slots[at].head == emptied)
        return;
    // The key itself stays, emptied, until the next rehash: removals are few.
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
    // A chain left empty marks its slot emptied, not vacant, so probes for other tags still pass
    // over it.
    if (m_slots[at].head == 0)
        m_slots[at].head = emptied;
}

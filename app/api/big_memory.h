#pragma once

#include <cstddef>
#include <memory>

// Memory for the price list's large blocks. Fresh memory costs a fault per 4 KiB page the first
// time it is touched, which for a million goods is more than reading them; huge pages make that
// one fault per 2 MiB. The system only gives them where asked (or not at all).
namespace bigmemory {

// Blocks from this size on are worth huge pages.
constexpr size_t hugePage = 2 * 1024 * 1024;

// Asks for huge pages under the part of [data, data + bytes) that whole huge pages cover; best
// done before the bytes are first touched. Does nothing where the system has none.
void adviseHuge(const void *data, size_t bytes);

// The same for the room a container has reserved.
template <typename Container> void adviseHuge(const Container &container)
{
    adviseHuge(container.data(), size_t(container.capacity()) * sizeof(*container.data()));
}

struct Free
{
    void operator()(char *bytes) const;
};
using Bytes = std::unique_ptr<char[], Free>;

// Room for `size` bytes, not yet touched; a large block is aligned to huge pages and advised so.
Bytes allocate(size_t size);

} // namespace bigmemory

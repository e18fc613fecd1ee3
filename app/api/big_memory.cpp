#include "big_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace bigmemory {

void adviseHuge(const void *data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (at + hugePage - 1) & ~uintptr_t(hugePage - 1);
    const uintptr_t end = (at + bytes) & ~uintptr_t(hugePage - 1);
    // A refusal (no huge pages here) leaves ordinary pages, which work as well, only slower.
    if (data && end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void Free::operator()(char *bytes) const
{
    std::free(bytes);
}

Bytes allocate(size_t size)
{
#ifdef __linux__
    if (size >= hugePage) {
        const size_t rounded = (size + hugePage - 1) & ~(hugePage - 1);
        Bytes bytes(static_cast<char *>(std::aligned_alloc(hugePage, rounded)));
        if (!bytes)
            throw std::bad_alloc();
        adviseHuge(bytes.get(), rounded);
        return bytes;
    }
#endif
    // Small blocks, and all where there are no huge pages to ask for (nor aligned_alloc).
    Bytes bytes(static_cast<char *>(std::malloc(size == 0 ? 1 : size)));
    if (!bytes)
        throw std::bad_alloc();
    return bytes;
}

} // namespace bigmemory

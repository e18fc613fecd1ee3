// A name or a query folded for search; folding twice changes nothing more.
#include "api/catalogue_search.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folded = foldForSearch(fuzz::text(data, size));
    if (foldForSearch(folded) != folded)
        std::abort();
    return 0;
}

// A name or a query folded for search; folding twice changes nothing more, and folding the bytes
// as UTF-8 gives what folding them as a QString gives.
#include "api/catalogue_search.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folded = foldForSearch(fuzz::text(data, size));
    if (foldForSearch(folded) != folded)
        std::abort();
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (foldForSearch(bytes)
        != foldForSearch(QString::fromUtf8(bytes.data(), qsizetype(size))).toStdString())
        std::abort();
    return 0;
}

// An amount typed by the cashier, in tomans and in rials.
#include "format.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString typed = fuzz::text(data, size);
    format::parseAmount(typed, format::toman);
    format::parseAmount(typed, format::rial);
    return 0;
}

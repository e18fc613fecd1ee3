// Persian and Arabic digits turned Latin.
#include "format.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    format::latinDigits(fuzz::text(data, size));
    return 0;
}

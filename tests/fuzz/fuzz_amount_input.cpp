// An amount field after an edit; its own output must come back unchanged.
#include "format.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const format::AmountEdit edit = format::amountInput(fuzz::text(data, size));
    if (edit.caret < 0 || edit.caret > edit.text.size() || format::amountInput(edit.text) != edit)
        std::abort();
    return 0;
}

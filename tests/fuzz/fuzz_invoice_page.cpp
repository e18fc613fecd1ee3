// A page of the invoice list (GET /invoices).
#include "api/invoices.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::mayRefuse([&] { InvoicePage::fromJson(fuzz::reply(data, size)); });
    return 0;
}

// One invoice with its lines, payments and actions (GET /invoices/{id}).
#include "api/invoices.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::mayRefuse([&] { InvoiceDetail::fromJson(fuzz::reply(data, size)); });
    return 0;
}

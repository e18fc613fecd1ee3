// The answer to a recorded sale (POST /pos/sales), read as the till reads it.
#include "api/models.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::mayRefuse([&] {
        const json::Json reply = fuzz::reply(data, size);
        InvoiceSummary::fromJson(json::object(reply, "invoice"));
        json::textForm(reply, "message");
    });
    return 0;
}

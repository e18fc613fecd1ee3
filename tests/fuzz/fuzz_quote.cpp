// The price of a cart (POST /pos/quote).
#include "api/pos_models.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::mayRefuse([&] { Quote::fromJson(fuzz::reply(data, size)); });
    return 0;
}

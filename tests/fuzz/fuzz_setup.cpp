// The till's setup reply (GET /pos/setup).
#include "api/pos_models.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::mayRefuse([&] { PosSetup::fromJson(fuzz::reply(data, size)); });
    return 0;
}

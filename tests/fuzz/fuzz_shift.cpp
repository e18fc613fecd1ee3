// The drawer shift (GET /pos/shift, and the answers to opening and closing it).
#include "desktop/shift_desk.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::mayRefuse([&] {
        const json::Json reply = fuzz::reply(data, size);
        json::flag(reply, "required");
        DrawerShift::fromJson(json::object(reply, "data"));
    });
    return 0;
}

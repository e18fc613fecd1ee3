// A page of goods: a search reply or a page of the price list.
#include "api/pos_models.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::mayRefuse([&] {
        const json::Json reply = fuzz::reply(data, size);
        for (PosItem &item : json::listOf(reply, "data", &PosItem::fromJson))
            item.addCode(QStringLiteral("6260000000000"));
        json::optInteger(reply, "next");
        json::optText(reply, "as_of");
    });
    return 0;
}

// The price list file, read through its fast path or, for anything unusual, the general reader;
// then searched and written back.
#include "api/catalogue.h"
#include "local_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::putLocalFile(Catalogue::fileName, data, size);
    Catalogue catalogue;
    QCoro::waitFor(catalogue.open());
    catalogue.search(QStringLiteral("چا"));
    catalogue.byCode(QStringLiteral("6260000000000"));
    QList<PosItem> items;
    for (qsizetype i = 0; i < catalogue.length(); ++i)
        items.append(catalogue.item(i));
    Catalogue::encode(
        catalogue.warehouseId(), catalogue.savedAt(), catalogue.wholeAt(), catalogue.asOf(), items);
    return 0;
}

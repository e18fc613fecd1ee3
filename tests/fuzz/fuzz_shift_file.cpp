// The shift log, read as the till reads it at start, then summed for the shift report and
// written back.
#include "desktop/store.h"
#include "local_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::putLocalFile(QStringLiteral("till-shift.json"), data, size);
    ShiftLog log;
    QCoro::waitFor(log.load());
    log.total();
    log.average();
    log.expectedCash();
    log.byMethod();
    log.top();
    json::dump(log.toJson());
    return 0;
}

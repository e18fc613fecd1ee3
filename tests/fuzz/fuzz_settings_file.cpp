// The settings file, read as the till reads it at start.
#include "desktop/store.h"
#include "local_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::putLocalFile(QStringLiteral("till-settings.json"), data, size);
    TillPrefs prefs;
    QCoro::waitFor(prefs.load());
    prefs.values().toJson();
    return 0;
}

// The release manifest (GET /app/release), read as the updater reads it.
#include "desktop/updater.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<json::Json> manifest = json::parse(fuzz::bytes(data, size));
    const json::Json *found
        = manifest && manifest->is_object() ? json::member(*manifest, "data") : nullptr;
    if (found) {
        if (const std::optional<Release> release
            = Release::parse(*found, QStringLiteral("zelvora.test")))
            release->fileName();
    }
    return 0;
}

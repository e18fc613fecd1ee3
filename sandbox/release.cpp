#include "routes.h"

#include <fstream>
#include <sstream>

namespace sandbox {

namespace {

Reply release(Ctx &ctx)
{
    if (ctx.query("platform") != "windows-till")
        return ok({{"data", nullptr}});
    if (ctx.app.release)
        return ok({{"data", *ctx.app.release}});
    if (ctx.app.options.release.empty())
        return ok({{"data", nullptr}});

    // Read on every request, so a manifest edited while the sandbox runs is served at once.
    std::ifstream file(ctx.app.options.release);
    std::stringstream text;
    text << file.rdbuf();
    const json manifest = json::parse(text.str(), nullptr, false);
    if (!file || manifest.is_discarded() || !manifest.is_object())
        refuse(500, "فایل نسخهٔ تازه خوانا نیست.");
    if (manifest.contains("data"))
        return ok(manifest);
    return ok({{"data", manifest}});
}

} // namespace

void releaseRoutes(Router &router)
{
    router.add("GET", R"(/app/release)", release, true);
}

} // namespace sandbox

// The sales in doubt kept on this computer, read as the sale screen reads them at start: the
// signed-in user's record taken back into a till, written out again, and kept again.
#include "api/session.h"
#include "api/till.h"
#include "desktop/store.h"
#include "local_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::putLocalFile(SalesInDoubt::fileName, data, size);
    static Session session(QStringLiteral("http://127.0.0.1:9/api/v1"));
    const QString email = QStringLiteral("owner@zelvora.test");
    const SalesInDoubt doubts;
    const std::optional<json::Json> record = QCoro::waitFor(doubts.find(email));
    if (!record)
        return 0;
    Till till(session);
    fuzz::mayRefuse([&] { till.resumeDoubt(*record); });
    if (const std::optional<json::Json> again = till.doubtRecord())
        json::dump(*again);
    till.dispose();
    QCoro::waitFor(doubts.keep(email, till.doubtRecord()));
    return 0;
}

// The sales in doubt that an older till kept on this computer, taken into the journal at its
// first read; then the journal's file read back, each kept sale's cart taken into a till.
#include "api/journal.h"
#include "api/local_file.h"
#include "api/session.h"
#include "api/till.h"
#include "local_files.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::putLocalFile(Journal::oldDoubtsName, data, size);
    static Session session(QStringLiteral("http://127.0.0.1:9/api/v1"));
    const QString journalFile = QDir(Folders::current().appSupport()).filePath(Journal::fileName);
    QFile::remove(journalFile);
    Journal journal(session);
    journal.holds(QStringLiteral("any")); // the first read takes the old file in
    const std::optional<QByteArray> bytes = localfile::read(journalFile);
    const std::optional<json::Json> kept = bytes ? json::parse(*bytes) : std::nullopt;
    if (!kept)
        return 0;
    for (const json::Json &object : json::list(*kept, "entries")) {
        const JournalEntry entry = JournalEntry::fromJson(object); // written by us: must read
        Till till(session);
        fuzz::mayRefuse([&] { till.resumeDoubt(entry.cart); });
        till.dispose();
    }
    return 0;
}

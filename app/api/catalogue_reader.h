#pragma once

#include "catalogue_search.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Reading the price list's file and the service's catalogue pages. Pure work on bytes, made to
// run on a worker: a list of 100,000 goods takes too long to read on the interface thread.
namespace cataloguereader {

// Texts that repeat across a whole list (units), made once and shared by every item.
using SharedTexts = std::map<std::string, QString, std::less<>>;

// What the file held, taken member by member; `taken` counts the markers read before a fault.
struct StoredList
{
    bool found = false; // false: the file is absent or not an object, and nothing changes
    bool damaged = false;
    int taken = 0;
    std::optional<qint64> warehouseId;
    std::optional<QDateTime> savedAt;
    std::optional<QDateTime> wholeAt;
    std::optional<QString> asOf;
    ItemList items;
};

// The file at `path`, its items ready to be searched; their index is built later.
StoredList readStored(const QString &path);

// Lets go of the memory the reading of files keeps from one open to the next.
void releaseParser();

// One page of a walk: its marker (first page only), its entries and the next page's cursor.
struct Page
{
    std::optional<QString> asOf;
    std::vector<PosItem> items;
    QSet<qint64> gone; // removals, in a delta only
    std::optional<qint64> next;
};

// A page's body. An unreadable page (not a JSON object, an item of the wrong shape) fails with
// ApiException, as a refused request does.
Page readPage(const QByteArray &body, bool first, bool delta, SharedTexts &units);

// The page's "next" cursor when it is plain to see, found without reading the page, so that the
// next page can be asked for meanwhile; none when absent or anything about it is unusual.
std::optional<qint64> peekNext(const QByteArray &body);

} // namespace cataloguereader

#include "catalogue.h"

#include "async.h"
#include "local_file.h"
#include "platform/clock.h"
#include "session.h"

#include <QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent>

#include <simdjson.h>

#include <array>
#include <map>

namespace {

constexpr auto mergedSaveDelay = std::chrono::seconds(2);

json::Json optionalText(const std::optional<QString> &value)
{
    return value ? json::Json(json::toStd(*value)) : json::Json(nullptr);
}

json::Json optionalTime(const std::optional<QDateTime> &value)
{
    return value ? json::Json(json::toStd(localfile::isoTime(*value))) : json::Json(nullptr);
}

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

std::optional<QDateTime> storedTime(const json::Json &file, std::string_view key)
{
    const std::optional<QString> text = json::optText(file, key);
    return text ? localfile::parseIsoTime(*text) : std::nullopt;
}

// Takes the markers from `head` and then the items, in the order of the file's rules, so that
// what was read before a fault stays; a fault empties the items.
template <typename ReadItems>
void takeMembers(StoredList &stored, const json::Json &head, ReadItems readItems)
{
    try {
        stored.warehouseId = json::optInteger(head, "warehouse_id");
        stored.taken = 1;
        stored.savedAt = storedTime(head, "saved_at");
        stored.taken = 2;
        stored.wholeAt = storedTime(head, "whole_at");
        stored.taken = 3;
        stored.asOf = json::optText(head, "as_of");
        stored.taken = 4;
        readItems(stored.items);
    } catch (const json::FormatError &) {
        stored.damaged = true;
        stored.items.clear();
    }
}

void readGeneral(StoredList &stored, const QByteArray &bytes)
{
    const std::optional<json::Json> file = json::parse(bytes);
    if (!file) {
        stored.damaged = true;
        return;
    }
    if (!file->is_object()) {
        stored.found = false;
        return;
    }
    takeMembers(stored, *file, [&file](ItemList &items) {
        const json::Json &entries = json::list(*file, "items");
        items.reserve(qsizetype(entries.size()));
        for (const json::Json &entry : entries)
            items.put(PosItem::fromJson(entry));
    });
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A text member that may be null; false when it is of another type.
bool optionalText(simdjson::dom::element value, std::optional<QString> &out)
{
    std::string_view text;
    if (value.is_null())
        out.reset();
    else if (!value.get_string().get(text))
        out = fromUtf8(text);
    else
        return false;
    return true;
}

// The usual shape of a stored item, read straight from the parsed document. False for anything
// unusual (a number where a text is usual, a repeated member…), which then goes through the
// general reader, so both readers always agree.
// Texts that repeat across a whole list (units), made once and shared by every item.
using SharedTexts = std::map<std::string, QString, std::less<>>;

bool sharedText(simdjson::dom::element value, std::optional<QString> &out, SharedTexts &shared)
{
    std::string_view text;
    if (value.is_null()) {
        out.reset();
        return true;
    }
    if (value.get_string().get(text))
        return false;
    auto found = shared.find(text);
    if (found == shared.end())
        found = shared.emplace(std::string(text), fromUtf8(text)).first;
    out = found->second;
    return true;
}

bool readUsual(simdjson::dom::element element, PosItem &item, SharedTexts &units)
{
    simdjson::dom::object object;
    if (element.get_object().get(object))
        return false;
    static constexpr std::array<std::string_view, 8> keys
        = {"variant_id", "name", "sku", "barcode", "barcodes", "unit", "price_rial", "stock"};
    unsigned seen = 0;
    QStringList listed;
    for (const simdjson::dom::key_value_pair field : object) {
        const auto slot = std::find(keys.begin(), keys.end(), field.key) - keys.begin();
        if (slot == qsizetype(keys.size()))
            continue;
        if (seen & (1u << slot))
            return false;
        seen |= 1u << slot;
        const simdjson::dom::element value = field.value;
        std::optional<QString> text;
        int64_t number = 0;
        switch (slot) {
        case 0:
            if (value.get_int64().get(number))
                return false;
            item.variantId = number;
            break;
        case 1:
            if (!optionalText(value, text))
                return false;
            item.name = text.value_or(QString());
            break;
        case 2:
            if (!optionalText(value, item.sku))
                return false;
            break;
        case 3:
            if (!optionalText(value, item.barcode))
                return false;
            break;
        case 4:
            if (value.is_null())
                break;
            if (!value.is_array())
                return false;
            for (const simdjson::dom::element code : simdjson::dom::array(value)) {
                std::string_view codeText;
                if (code.get_string().get(codeText))
                    return false;
                listed.append(fromUtf8(codeText));
            }
            break;
        case 5:
            if (!sharedText(value, item.unit, units))
                return false;
            break;
        case 6:
            if (value.is_null())
                break;
            if (value.get_int64().get(number))
                return false;
            item.priceRial = number;
            break;
        case 7:
            if (value.is_null())
                break;
            if (!value.is_number())
                return false;
            item.stock = double(value);
            break;
        }
    }
    if (!(seen & 1u))
        return false;
    if (item.barcode)
        item.barcodes.append(*item.barcode);
    for (QString &code : listed)
        item.addCode(std::move(code));
    return true;
}

// The fast reader for a list of 100,000 goods. Anything it is not sure of goes to the general
// reader: a file it cannot parse or whose top is unusual as a whole, an unusual item alone.
bool readFast(StoredList &stored, const QByteArray &bytes)
{
    simdjson::dom::parser parser;
    simdjson::dom::object file;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get_object().get(file))
        return false;
    json::Json head = json::Json::object();
    std::optional<simdjson::dom::element> items;
    for (const simdjson::dom::key_value_pair field : file) {
        const std::string key(field.key);
        if (head.contains(key) || (key == "items" && items))
            return false;
        if (key == "items")
            items = field.value;
        else
            head[key] = *json::parse(QByteArray::fromStdString(simdjson::minify(field.value)));
    }
    takeMembers(stored, head, [&items](ItemList &list) {
        if (!items || items->is_null())
            return;
        simdjson::dom::array entries;
        if (items->get_array().get(entries))
            throw json::FormatError("member \"items\" is not a list");
        list.reserve(qsizetype(entries.size()));
        SharedTexts units;
        for (const simdjson::dom::element entry : entries) {
            PosItem item;
            if (!readUsual(entry, item, units))
                item = PosItem::fromJson(
                    *json::parse(QByteArray::fromStdString(simdjson::minify(entry))));
            list.put(std::move(item));
        }
    });
    return true;
}

// Runs on a worker: reading and parsing a large list must not hold up the screen.
StoredList readStored(const QString &path)
{
    StoredList stored;
    if (!QFile::exists(path))
        return stored;
    stored.found = true;
    const std::optional<QByteArray> bytes = localfile::read(path);
    if (!bytes)
        stored.damaged = true;
    else if (!readFast(stored, *bytes))
        readGeneral(stored, *bytes);
    // Indexed here too, so that the first search after opening finds an index.
    stored.items.adopt(ItemList::index(stored.items.snapshot()));
    return stored;
}

QString pagePath(qint64 warehouseId, qint64 cursor, const std::optional<QString> &since)
{
    QString path
        = QStringLiteral("/pos/catalogue?warehouse_id=%1&after=%2").arg(warehouseId).arg(cursor);
    if (since)
        path += QStringLiteral("&since=") + queryComponent(*since);
    return path;
}

// One page of a walk: its marker, its entries and the cursor of the next page.
struct Page
{
    std::optional<QString> asOf;
    std::vector<PosItem> items;
    QSet<qint64> gone;
    std::optional<qint64> next;
};

Page readPage(const json::Json &reply, bool first, bool delta)
{
    return readReply([&] {
        Page page;
        if (first)
            page.asOf = json::optText(reply, "as_of");
        for (const json::Json &entry : json::list(reply, "data")) {
            if (delta && json::flag(entry, "gone"))
                page.gone.insert(json::requiredInteger(entry, "variant_id"));
            else
                page.items.push_back(PosItem::fromJson(entry));
        }
        page.next = json::optInteger(reply, "next");
        return page;
    });
}

// The cursor a page hands on must grow, or the walk would never end.
qint64 advance(qint64 cursor, qint64 next)
{
    if (next <= cursor)
        throw ApiException(QStringLiteral("catalogue did not advance"), 0);
    return next;
}

ApiException neverEnded()
{
    return ApiException(QStringLiteral("catalogue never ended"), 0);
}

QCoro::Task<json::Json> fetchPage(Session &session, QString path)
{
    // Named, not a temporary: GCC 12 destroys a capturing temporary twice across co_await.
    const auto get = [path](ApiClient &api) { return api.get(path); };
    co_return co_await session.call(get);
}

} // namespace

Catalogue::Catalogue(QObject *parent)
    : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(mergedSaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { spawn(save()); });
}

QByteArray Catalogue::encode(std::optional<qint64> warehouseId,
    const std::optional<QDateTime> &savedAt, const std::optional<QDateTime> &wholeAt,
    const std::optional<QString> &asOf, const QList<PosItem> &items)
{
    json::Json list = json::Json::array();
    list.get_ref<json::Json::array_t &>().reserve(size_t(items.size()));
    for (const PosItem &item : items)
        list.push_back(item.toJson());
    json::Json file = json::Json::object();
    file["warehouse_id"] = warehouseId ? json::Json(*warehouseId) : json::Json(nullptr);
    file["saved_at"] = optionalTime(savedAt);
    file["whole_at"] = optionalTime(wholeAt);
    file["as_of"] = optionalText(asOf);
    file["items"] = std::move(list);
    return json::dump(file);
}

QCoro::Task<> Catalogue::open()
{
    const std::optional<QString> path = localfile::path(fileName);
    if (!path)
        co_return;
    QPointer<Catalogue> self(this);
    const quint64 revision = m_revision;
    StoredList stored = co_await QtConcurrent::run(readStored, *path);
    // What changed while the file was read (a warehouse set, items remembered, a sync) is newer
    // than the file, so the file is dropped.
    if (!self || !stored.found || m_revision != revision)
        co_return;
    if (stored.taken >= 1)
        m_warehouseId = stored.warehouseId;
    if (stored.taken >= 2)
        m_savedAt = stored.savedAt;
    if (stored.taken >= 3)
        m_wholeAt = stored.wholeAt;
    if (stored.taken >= 4)
        m_asOf = stored.asOf;
    if (stored.damaged) {
        // The next sync then reloads the whole list.
        m_wholeAt.reset();
        m_asOf.reset();
    }
    m_items = std::move(stored.items);
    _changed();
}

QCoro::Task<> Catalogue::save()
{
    m_saveTimer.stop();
    const std::optional<QString> path = localfile::path(fileName);
    if (!path)
        co_return;
    QPointer<Catalogue> self(this);
    // One write at a time, so that two saves never share the ".tmp" file.
    while (m_writing.isRunning()) {
        QFuture<void> running = m_writing;
        co_await running;
        if (!self)
            co_return;
    }
    // The list is shared, not copied: the worker reads a snapshot that later edits detach from.
    m_writing = QtConcurrent::run([path = *path, warehouseId = m_warehouseId, savedAt = m_savedAt,
                                      wholeAt = m_wholeAt, asOf = m_asOf, items = m_items.items()] {
        localfile::replace(path, encode(warehouseId, savedAt, wholeAt, asOf, items));
    });
    QFuture<void> writing = m_writing;
    co_await writing;
}

void Catalogue::useWarehouse(qint64 warehouseId)
{
    if (m_warehouseId == warehouseId)
        return;
    m_warehouseId = warehouseId;
    ++m_switches;
    m_savedAt.reset();
    m_wholeAt.reset();
    m_asOf.reset();
    m_items.clear();
    _changed();
}

void Catalogue::remember(std::optional<qint64> warehouseId, const std::vector<PosItem> &items)
{
    // A reply that arrives after a switch holds the other warehouse's prices and stock.
    if (items.empty() || !warehouseId || warehouseId != m_warehouseId)
        return;
    for (const PosItem &item : items)
        m_items.put(item);
    m_savedAt = Clock::current().now();
    m_saveTimer.start();
    _changed();
}

void Catalogue::_changed()
{
    ++m_revision;
    if (!m_indexing && m_items.wantsIndex())
        spawn(_index());
    Q_EMIT changed();
}

QCoro::Task<> Catalogue::_index()
{
    // One build at a time, each from the items as they are when it starts; searches meanwhile
    // use the older index and check the items changed since one by one, or scan.
    m_indexing = true;
    QPointer<Catalogue> self(this);
    while (m_items.wantsIndex()) {
        // Named, not a temporary: GCC 12 destroys a capturing temporary twice across co_await.
        QFuture<std::shared_ptr<const SearchIndex>> building = QtConcurrent::run(
            [snapshot = m_items.snapshot()] { return ItemList::index(snapshot); });
        std::shared_ptr<const SearchIndex> index = co_await building;
        if (!self)
            co_return;
        m_items.adopt(std::move(index));
    }
    m_indexing = false;
}

void Catalogue::dispose()
{
    m_saveTimer.stop();
}

QCoro::Task<SyncResult> Catalogue::sync(Session &session, bool whole)
{
    if (m_running) {
        QFuture<SyncResult> running = *m_running;
        co_return co_await running;
    }
    QPromise<SyncResult> promise;
    promise.start();
    m_running = promise.future();
    QPointer<Catalogue> self(this);
    std::exception_ptr fault;
    SyncResult result = SyncResult::notOffered;
    try {
        result = co_await _sync(session, whole);
    } catch (...) {
        fault = std::current_exception();
    }
    if (self)
        m_running.reset();
    if (fault)
        promise.setException(fault);
    else
        promise.addResult(result);
    promise.finish();
    if (fault)
        std::rethrow_exception(fault);
    co_return result;
}

QCoro::Task<SyncResult> Catalogue::_sync(Session &session, bool whole)
{
    const QDateTime now = Clock::current().now();
    // A reload stamped in the future (the clock was put back) is stale: counted as recent, it
    // would stay recent until the clock caught up, and the list would stop syncing.
    const auto within = [&](qint64 seconds) {
        const qint64 age = m_wholeAt ? m_wholeAt->msecsTo(now) : -1;
        return age >= 0 && age < seconds * 1000;
    };
    if (!whole && !m_asOf && within(30 * 60))
        co_return SyncResult::changes;
    if (!whole && m_asOf && within(12 * 60 * 60))
        co_return co_await _changes(session);
    const bool stored = co_await refresh(session);
    co_return stored ? SyncResult::whole : SyncResult::notOffered;
}

QCoro::Task<bool> Catalogue::refresh(Session &session)
{
    if (!m_warehouseId)
        co_return false;
    // A first list of many goods takes a while: the count grows page by page meanwhile.
    QPointer<Catalogue> self(this);
    _fetched(0);
    std::exception_ptr fault;
    bool stored = false;
    try {
        stored = co_await _whole(session);
    } catch (...) {
        fault = std::current_exception();
    }
    if (self)
        _fetched(std::nullopt);
    if (fault)
        std::rethrow_exception(fault);
    co_return stored;
}

void Catalogue::_fetched(std::optional<qsizetype> count)
{
    m_fetched = count;
    Q_EMIT fetching();
}

QCoro::Task<bool> Catalogue::_whole(Session &session)
{
    const qint64 warehouse = *m_warehouseId;
    const quint64 switches = m_switches;
    QPointer<Catalogue> self(this);
    // The fresh list is built apart, so searches meanwhile see the old one.
    ItemList fresh;
    std::optional<QString> asOf;
    try {
        qint64 cursor = 0;
        for (int pages = 0;; ++pages) {
            if (pages == maxPages)
                throw neverEnded();
            const json::Json reply
                = co_await fetchPage(session, pagePath(warehouse, cursor, std::nullopt));
            if (!self)
                co_return false;
            Page page = readPage(reply, pages == 0, false);
            if (pages == 0)
                asOf = std::move(page.asOf);
            for (PosItem &item : page.items)
                fresh.put(std::move(item));
            _fetched(fresh.size());
            if (!page.next)
                break;
            cursor = advance(cursor, *page.next);
        }
    } catch (const ApiException &error) {
        if (error.status != 404)
            throw;
        co_return false;
    }
    // Indexed on a worker before it is swapped in, so that no search or browsing list has to
    // scan a hundred thousand goods on the interface thread meanwhile.
    QFuture<std::shared_ptr<const SearchIndex>> indexing
        = QtConcurrent::run([snapshot = fresh.snapshot()] { return ItemList::index(snapshot); });
    std::shared_ptr<const SearchIndex> index = co_await indexing;
    if (!self)
        co_return false;
    fresh.adopt(std::move(index));
    if (m_switches != switches)
        co_return false;
    m_items = std::move(fresh);
    m_wholeAt = m_savedAt = Clock::current().now();
    m_asOf = std::move(asOf);
    _changed();
    co_await save();
    co_return true;
}

QCoro::Task<SyncResult> Catalogue::_changes(Session &session)
{
    if (!m_warehouseId || !m_asOf)
        co_return SyncResult::notOffered;
    const qint64 warehouse = *m_warehouseId;
    const QString marker = *m_asOf;
    const quint64 switches = m_switches;
    QPointer<Catalogue> self(this);
    std::vector<PosItem> upserts;
    QSet<qint64> gone;
    std::optional<QString> asOf;
    qint64 cursor = 0;
    for (int pages = 0;; ++pages) {
        if (pages == maxPages)
            throw neverEnded();
        const json::Json reply = co_await fetchPage(session, pagePath(warehouse, cursor, marker));
        if (!self)
            co_return SyncResult::changes;
        Page page = readPage(reply, pages == 0, true);
        if (pages == 0) {
            // No marker: the service has stopped giving deltas, so the list is reloaded whole.
            if (!page.asOf) {
                const bool stored = co_await refresh(session);
                co_return stored ? SyncResult::whole : SyncResult::notOffered;
            }
            asOf = std::move(page.asOf);
        }
        gone.unite(page.gone);
        std::move(page.items.begin(), page.items.end(), std::back_inserter(upserts));
        if (!page.next)
            break;
        cursor = advance(cursor, *page.next);
    }
    if (m_switches != switches)
        co_return SyncResult::changes;
    // Removals first, so an item both removed and sent again in one walk stays.
    m_items.remove(gone);
    const bool anything = !gone.isEmpty() || !upserts.empty();
    for (PosItem &item : upserts)
        m_items.put(std::move(item));
    m_asOf = std::move(asOf);
    m_savedAt = Clock::current().now();
    _changed();
    if (anything)
        co_await save();
    co_return SyncResult::changes;
}

#include "catalogue.h"

#include "async.h"
#include "catalogue_reader.h"
#include "local_file.h"
#include "platform/clock.h"
#include "session.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using cataloguereader::Page;

constexpr auto mergedSaveDelay = std::chrono::seconds(2);

json::Json optionalTime(const std::optional<QDateTime> &value)
{
    return value ? json::Json(json::toStd(localfile::isoTime(*value))) : json::Json(nullptr);
}

QString pagePath(qint64 warehouseId, qint64 cursor, const std::optional<QString> &since)
{
    QString path
        = QStringLiteral("/pos/catalogue?warehouse_id=%1&after=%2").arg(warehouseId).arg(cursor);
    if (since)
        path += QStringLiteral("&since=") + queryComponent(*since);
    return path;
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

// The page's body, read later on a worker.
QCoro::Task<QByteArray> fetchPage(Session &session, QString path)
{
    // Named, not a temporary: GCC 12 destroys a capturing temporary twice across co_await.
    const auto get = [path](ApiClient &api) { return api.getBody(path); };
    co_return co_await session.call(get);
}

// Runs `work` on a worker and gives its result here; what it throws is thrown here.
template <typename Work> auto onWorker(Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    using T = std::invoke_result_t<Work &>;
    struct Done
    {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr fault;
    };
    QFuture<Done> running = QtConcurrent::run([work = std::move(work)]() mutable {
        Done done;
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                done.value = true;
            } else {
                done.value = work();
            }
        } catch (...) {
            done.fault = std::current_exception();
        }
        return done;
    });
    Done done = co_await running;
    if (done.fault)
        std::rethrow_exception(done.fault);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*done.value);
}

// A list let go of on a worker: freeing a hundred thousand goods takes a while.
void dropAside(ItemList list)
{
    if (list.isEmpty())
        return;
    auto held = std::make_shared<ItemList>(std::move(list));
    QThreadPool::globalInstance()->start([held]() mutable { held.reset(); });
}

// Gives the memory that reading a whole list let go of back to the system, on a worker: the
// allocator keeps it otherwise, and the till would hold the size of the parsed pages for good.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

// The file's text, its items given one at a time by item(position).
template <typename Item>
QByteArray encodeFile(std::optional<qint64> warehouseId, const std::optional<QDateTime> &savedAt,
    const std::optional<QDateTime> &wholeAt, const std::optional<QString> &asOf, qsizetype count,
    Item item)
{
    json::Json head = json::Json::object();
    head["warehouse_id"] = warehouseId ? json::Json(*warehouseId) : json::Json(nullptr);
    head["saved_at"] = optionalTime(savedAt);
    head["whole_at"] = optionalTime(wholeAt);
    head["as_of"] = json::orNull(asOf);
    // Item by item, the same text as the whole document written at once: that document would
    // take several times the file's size in memory while a list of 100,000 goods is written.
    QByteArray file = json::dump(head);
    file.chop(1); // its closing brace
    file += R"(,"items":[)";
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            file += ',';
        file += json::dump(item(i).toJson());
    }
    file += "]}";
    return file;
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
    return encodeFile(warehouseId, savedAt, wholeAt, asOf, items.size(),
        [&items](qsizetype i) -> const PosItem & { return items.at(i); });
}

QByteArray Catalogue::encode(std::optional<qint64> warehouseId,
    const std::optional<QDateTime> &savedAt, const std::optional<QDateTime> &wholeAt,
    const std::optional<QString> &asOf, const ItemStore &items)
{
    return encodeFile(warehouseId, savedAt, wholeAt, asOf, items.size(),
        [&items](qsizetype i) { return items.item(i); });
}

QCoro::Task<> Catalogue::open()
{
    const std::optional<QString> path = localfile::path(fileName);
    if (!path)
        co_return;
    QPointer<Catalogue> self(this);
    const quint64 revision = m_revision;
    // Handed over by pointer: a copy of a read list is a copy of all its folded texts.
    QFuture<std::shared_ptr<cataloguereader::StoredList>> reading = QtConcurrent::run(
        [path = *path] {
            return std::make_shared<cataloguereader::StoredList>(cataloguereader::readStored(path));
        });
    const std::shared_ptr<cataloguereader::StoredList> read = co_await reading;
    cataloguereader::StoredList &stored = *read;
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
    dropAside(std::exchange(m_items, std::move(stored.items)));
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
    m_writing = QtConcurrent::run(
        [path = *path, warehouseId = m_warehouseId, savedAt = m_savedAt, wholeAt = m_wholeAt,
            asOf = m_asOf, items = m_items.snapshot().items] {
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
    dropAside(std::exchange(m_items, ItemList()));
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

void Catalogue::lowerStock(std::optional<qint64> warehouseId, qint64 variantId, double qty)
{
    if (!warehouseId || warehouseId != m_warehouseId)
        return;
    std::optional<PosItem> item = m_items.find(variantId);
    if (!item)
        return;
    item->stock -= qty;
    m_items.put(*item);
    m_saveTimer.start();
    _changed();
}

void Catalogue::_changed()
{
    ++m_revision;
    if (!m_indexing && !m_indexHeld && m_items.wantsIndex())
        spawn(_index());
    Q_EMIT changed();
}

void Catalogue::holdIndex(bool held)
{
    m_indexHeld = held;
    if (!held && !m_indexing && m_items.wantsIndex())
        spawn(_index());
}

QCoro::Task<> Catalogue::_index()
{
    // One build at a time, each from the items as they are when it starts; searches meanwhile
    // use the older index and check the items changed since one by one, or scan.
    m_indexing = true;
    QPointer<Catalogue> self(this);
    try {
        while (m_items.wantsIndex()) {
            // Named, not a temporary: GCC 12 destroys a capturing temporary twice across
            // co_await.
            QFuture<std::shared_ptr<const SearchIndex>> building
                = QtConcurrent::run([build = m_buildIndex, snapshot = m_items.snapshot()] {
                      return build ? build(snapshot) : ItemList::index(snapshot);
                  });
            std::shared_ptr<const SearchIndex> index = co_await building;
            if (!self)
                co_return;
            m_items.adopt(std::move(index));
        }
    } catch (...) {
        // A build that failed (out of memory, say) must not stop the next change from trying
        // again; meanwhile searches scan.
        if (self)
            m_indexing = false;
        throw;
    }
    m_indexing = false;
    giveBackFreedMemory();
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
    // The fresh list is built apart, on a worker, page by page: searches meanwhile see the old
    // one, and the interface thread only waits.
    struct Walk
    {
        ItemList fresh;
        cataloguereader::SharedTexts units;
    };
    auto walk = std::make_shared<Walk>();
    std::optional<QString> asOf;
    try {
        qint64 cursor = 0;
        // The next page is asked for while this one is read, once its cursor is plain to see.
        std::optional<QCoro::Task<QByteArray>> ahead;
        qint64 aheadCursor = 0;
        for (int pages = 0;; ++pages) {
            if (pages == maxPages)
                throw neverEnded();
            QByteArray body;
            if (ahead)
                body = co_await *ahead;
            else
                body = co_await fetchPage(session, pagePath(warehouse, cursor, std::nullopt));
            ahead.reset();
            if (!self)
                co_return false;
            const std::optional<qint64> peeked = cataloguereader::peekNext(body);
            if (peeked && *peeked > cursor && pages + 1 < maxPages) {
                aheadCursor = *peeked;
                ahead = fetchPage(session, pagePath(warehouse, aheadCursor, std::nullopt));
            }
            const auto read = [walk, body = std::move(body), first = pages == 0] {
                Page page = cataloguereader::readPage(body, first, false, walk->units);
                for (PosItem &item : page.items)
                    walk->fresh.put(std::move(item));
                page.items.clear();
                return std::make_pair(std::move(page), walk->fresh.size());
            };
            auto [page, fetched] = co_await onWorker(read);
            if (!self)
                co_return false;
            if (pages == 0)
                asOf = std::move(page.asOf);
            _fetched(fetched);
            if (!page.next)
                break;
            cursor = advance(cursor, *page.next);
            if (ahead && aheadCursor != cursor)
                ahead.reset(); // the page, read in full, says otherwise
        }
    } catch (const ApiException &error) {
        if (error.status != 404)
            throw;
        co_return false;
    }
    // Indexed before it is swapped in, so that no search or browsing list has to scan a hundred
    // thousand goods on the interface thread meanwhile.
    const auto index = [walk] {
        walk->fresh.squeeze();
        walk->fresh.adopt(ItemList::index(walk->fresh.snapshot()));
    };
    co_await onWorker(index);
    if (!self || m_switches != switches)
        co_return false;
    dropAside(std::exchange(m_items, std::move(walk->fresh)));
    m_wholeAt = m_savedAt = Clock::current().now();
    m_asOf = std::move(asOf);
    _changed();
    co_await save();
    giveBackFreedMemory();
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
        QByteArray body = co_await fetchPage(session, pagePath(warehouse, cursor, marker));
        if (!self)
            co_return SyncResult::changes;
        const auto read = [body = std::move(body), first = pages == 0] {
            cataloguereader::SharedTexts units;
            return cataloguereader::readPage(body, first, true, units);
        };
        Page page = co_await onWorker(read);
        if (!self)
            co_return SyncResult::changes;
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

#pragma once

#include "catalogue_search.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Session;

enum class SyncResult {
    whole, // a whole reload finished and was stored
    changes, // a delta walk finished, or no work was due, or its warehouse changed meanwhile
    notOffered, // nothing to work from, or the service does not offer the price list
};

// The shop's price list for one warehouse, kept in "till-catalogue.json" so that goods can be
// found while the service is out of reach. Emits `changed` after every change of its content.
class Catalogue : public QObject
{
    Q_OBJECT
public:
    static inline const QString fileName = QStringLiteral("till-catalogue.json");
    static constexpr int maxPages = 500;

    explicit Catalogue(QObject *parent = nullptr);

    std::optional<qint64> warehouseId() const { return m_warehouseId; }
    const std::optional<QDateTime> &savedAt() const { return m_savedAt; }
    const std::optional<QDateTime> &wholeAt() const { return m_wholeAt; }
    const std::optional<QString> &asOf() const { return m_asOf; }
    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype length() const { return m_items.size(); }
    // The item at `position`, in the list's order.
    PosItem item(qsizetype position) const { return m_items.item(position); }
    std::optional<PosItem> find(qint64 variantId) const { return m_items.find(variantId); }
    // Goods fetched so far by the whole reload that is running; none while none runs.
    std::optional<qsizetype> fetched() const { return m_fetched; }

    QCoro::Task<> open();
    QCoro::Task<> save();
    void useWarehouse(qint64 warehouseId);
    QCoro::Task<SyncResult> sync(Session &session, bool whole = false);
    QCoro::Task<bool> refresh(Session &session);
    // Items the service returned for `warehouseId`; dropped when the list now holds another one.
    void remember(std::optional<qint64> warehouseId, const std::vector<PosItem> &items);
    // Goods sold without the service leave the stock shown here until the next synchronisation
    // brings the service's.
    void lowerStock(std::optional<qint64> warehouseId, qint64 variantId, double qty);
    void dispose();
    // True while a search index is being built on a worker.
    bool indexing() const { return m_indexing; }
    // While held, no index build starts (searches scan meanwhile): the first scan of a start
    // gets the cores. Letting go starts the build the list wants.
    void holdIndex(bool held);
    // The list has changed since its index was built (or has none yet).
    bool indexWanted() const { return m_items.wantsIndex(); }
    // Tests put a failing build in place of the real one; none restores it.
    using IndexBuilder
        = std::function<std::shared_ptr<const SearchIndex>(const ItemList::Snapshot &)>;
    void setIndexBuilder(IndexBuilder build) { m_buildIndex = std::move(build); }

    std::vector<PosItem> search(const QString &query) const { return m_items.search(query); }
    std::optional<PosItem> byCode(const QString &code) const { return m_items.byCode(code); }
    std::vector<PosItem> list() const { return m_items.list(); }

    // The file's content, as written: members and items in their fixed order.
    static QByteArray encode(std::optional<qint64> warehouseId,
        const std::optional<QDateTime> &savedAt, const std::optional<QDateTime> &wholeAt,
        const std::optional<QString> &asOf, const QList<PosItem> &items);
    static QByteArray encode(std::optional<qint64> warehouseId,
        const std::optional<QDateTime> &savedAt, const std::optional<QDateTime> &wholeAt,
        const std::optional<QString> &asOf, const ItemStore &items);

Q_SIGNALS:
    void changed();
    void fetching(); // `fetched` changed

private:
    QCoro::Task<SyncResult> _sync(Session &session, bool whole);
    QCoro::Task<SyncResult> _changes(Session &session);
    QCoro::Task<bool> _whole(Session &session);
    void _fetched(std::optional<qsizetype> count);
    void _changed();
    QCoro::Task<> _index();

    std::optional<qint64> m_warehouseId;
    std::optional<QDateTime> m_savedAt;
    std::optional<QDateTime> m_wholeAt;
    std::optional<QString> m_asOf;
    ItemList m_items;
    QTimer m_saveTimer;
    std::optional<QFuture<SyncResult>> m_running;
    QFuture<void> m_writing;
    quint64 m_revision = 0; // grows with every change of the content
    // Grows with every switch of warehouse: a walk begun before a switch there and back holds
    // pages of a list that is gone, though the warehouse is the same again.
    quint64 m_switches = 0;
    bool m_indexing = false;
    IndexBuilder m_buildIndex;
    std::optional<qsizetype> m_fetched;
    bool m_indexHeld = false;
};

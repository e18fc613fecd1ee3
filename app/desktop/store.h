#pragma once

#include "json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// One small JSON document in a folder. Never fails its caller: a missing or damaged file
// reads as nothing stored, and a failed write is dropped.
class JsonFile
{
public:
    // The folder the file lives in; none when the platform gives none.
    using Folder = std::function<std::optional<QString>()>;

    explicit JsonFile(QString name, Folder folder = appSupport);

    const QString &name() const { return m_name; }
    QCoro::Task<std::optional<json::Json>> read() const;
    QCoro::Task<> write(json::Json object) const;

    static std::optional<QString> appSupport();

private:
    std::optional<QString> _file() const;

    QString m_name;
    Folder m_folder;
};

// The settings of the till on this computer.
struct TillSettings
{
    std::optional<QString> printer;
    int paper = 80;
    bool autoPrint = false;
    int copies = 1;
    QString footer;
    bool showChange = true;
    // Selling goes on while the service cannot be reached; the sales wait on this computer.
    bool offlineSales = false;
    int offlineMaxSales = 500;
    int offlineMaxHours = 72;
    // A counter printer without a driver of its own: receipts go to it as ESC/POS pictures.
    bool escpos = false;
    QString escposLink = QStringLiteral("network"); // "network", "cups" or "device"
    QString escposAddress; // the host, the CUPS queue or the device file
    int escposPort = 9100;
    int escposDots = 576; // 384 for 58 mm, 576 for 80 mm, 512 for 80 mm at 180 dpi
    // The drawer hangs on the printer and opens with a pulse after a sale in cash.
    bool drawerOnCash = false;
    int drawerPin = 2; // 2 or 5
    int drawerOnMs = 50;
    int drawerOffMs = 500;
    // The CUPS queue, passing bytes as they are, of a printer with its own driver: the pulse
    // goes there when receipts do not go to an ESC/POS printer.
    std::optional<QString> drawerQueue;
    // The notes and coins the drawer is counted by, in rials, largest first; none: the default.
    std::vector<qint64> notes;

    json::Json toJson() const;
    bool operator==(const TillSettings &) const = default;
};

// The notes and coins a shop counts its drawer by, in rials, largest first.
std::vector<qint64> defaultNotes(const QString &unit);

// The till settings kept in "till-settings.json"; every change is written at once.
class TillPrefs : public QObject
{
    Q_OBJECT
public:
    explicit TillPrefs(QObject *parent = nullptr);

    const std::optional<QString> &printer() const { return m_values.printer; }
    int paper() const { return m_values.paper; }
    bool autoPrint() const { return m_values.autoPrint; }
    int copies() const { return m_values.copies; }
    const QString &footer() const { return m_values.footer; }
    bool showChange() const { return m_values.showChange; }
    bool offlineSales() const { return m_values.offlineSales; }
    const TillSettings &values() const { return m_values; }

    QCoro::Task<> load();
    QCoro::Task<> change(std::function<void(TillSettings &)> edit);

Q_SIGNALS:
    void changed();

private:
    JsonFile m_file;
    TillSettings m_values;
};

// One line of a recorded sale.
struct SoldLine
{
    qint64 variantId = 0;
    QString name;
    double qty = 0;
    bool wholeQty = false; // read as an integer, so written back as one
    qint64 total = 0;
    std::optional<QString> unit;

    static SoldLine fromJson(const json::Json &object);
    json::Json toJson() const;
    bool operator==(const SoldLine &) const = default;
};

// A sale this till recorded during the shift. A sale made without the service is provisional:
// it has no invoice yet (`id` 0) and carries the number and total its temporary receipt showed,
// until the service records it under its key.
struct ShiftSale
{
    qint64 id = 0;
    std::optional<QString> number;
    qint64 total = 0;
    QString method;
    QString methodLabel;
    QDateTime at;
    std::vector<SoldLine> lines;
    std::optional<QString> key = std::nullopt; // its client key, when made without the service
    std::optional<qint64> provisionalNumber = std::nullopt;
    std::optional<qint64> provisionalTotal = std::nullopt;
    bool acknowledged = false; // a recorded total that differs was seen by a person
    // Priced higher by the service when it was posted: its total then, before the discount
    // that kept the temporary receipt's total.
    std::optional<qint64> servedTotal = std::nullopt;

    bool provisional() const { return provisionalNumber.has_value() && id == 0; }
    // Recorded at another total than its temporary receipt showed.
    bool differs() const { return provisionalTotal && id != 0 && *provisionalTotal != total; }

    static ShiftSale fromJson(const json::Json &object);
    json::Json toJson() const;
    bool operator==(const ShiftSale &) const = default;
};

// A sale made without the service that the service refused, put aside by a person with a
// reason: its money was taken, so it stays on the shift's record.
struct SetAsideSale
{
    QString key;
    qint64 provisionalNumber = 0;
    qint64 total = 0;
    QString reason;
    QString refusal; // what the service said
    QDateTime at;
    // A return or payment set aside: which one ("برگشت فاکتور ۱۲"); empty for a sale.
    QString what = {};

    static SetAsideSale fromJson(const json::Json &object);
    json::Json toJson() const;
    bool operator==(const SetAsideSale &) const = default;
};

// Cash a person put into the drawer or took out of it during the shift, outside a sale.
struct DrawerMove
{
    QDateTime at;
    QString user;
    qint64 rial = 0; // above 0 in, below 0 out
    QString reason;

    static DrawerMove fromJson(const json::Json &object);
    json::Json toJson() const;
    bool operator==(const DrawerMove &) const = default;
};

// One opening of the drawer, and why.
struct DrawerOpening
{
    static inline const QString cashSale = QStringLiteral("cash_sale");
    static inline const QString cashBack = QStringLiteral("cash_back"); // a refund or payment
    static inline const QString move = QStringLiteral("move"); // cash in or out
    static inline const QString key = QStringLiteral("key"); // opened by hand

    QDateTime at;
    QString user;
    QString reason; // one of the above

    static DrawerOpening fromJson(const json::Json &object);
    json::Json toJson() const;
    bool operator==(const DrawerOpening &) const = default;
};

// How many of one note or coin were counted.
struct NoteCount
{
    qint64 rial = 0; // the note's worth
    qint64 count = 0;

    static NoteCount fromJson(const json::Json &object);
    json::Json toJson() const;
    bool operator==(const NoteCount &) const = default;
};

// The sum of the counted notes, stopping at the ends of the range.
qint64 countedSum(const std::vector<NoteCount> &counts);

// Money given back on one of the shift's sales: a void, or goods returned.
struct ShiftRefund
{
    static inline const QString voided = QStringLiteral("void");
    static inline const QString returned = QStringLiteral("return");

    qint64 invoiceId = 0; // the sale's invoice
    QString kind;
    qint64 amount = 0; // taken off the sale
    qint64 cash = 0; // of it, handed back from this drawer
    QDateTime at;
    std::optional<QString> key; // a return's client key: it counts once

    static ShiftRefund fromJson(const json::Json &object);
    json::Json toJson() const;
    bool operator==(const ShiftRefund &) const = default;
};

struct MethodTotal
{
    int count = 0;
    QString key;
    QString label;
    qint64 total = 0;
    bool operator==(const MethodTotal &) const = default;
};

struct TopItem
{
    QString name;
    double qty = 0;
    qint64 total = 0;
    bool operator==(const TopItem &) const = default;
};

// The sales of the current drawer shift on this computer, kept in "till-shift.json".
class ShiftLog : public QObject
{
    Q_OBJECT
public:
    explicit ShiftLog(QObject *parent = nullptr);

    QDateTime openedAt() const;
    qint64 floatRial() const { return m_float; }
    const std::vector<ShiftSale> &sales() const { return m_sales; }
    // Variant id and the number of sale lines it appeared on, in the order first sold.
    const std::vector<std::pair<qint64, qint64>> &picks() const { return m_picks; }
    qint64 picksOf(qint64 variantId) const;

    QCoro::Task<> load();
    QCoro::Task<> record(ShiftSale sale);
    // A provisional sale got its invoice: the entry takes its id, number and total.
    QCoro::Task<> settle(QString key, qint64 id, std::optional<QString> number, qint64 total,
        std::optional<qint64> servedTotal = std::nullopt);
    // The recorded total that differs from the temporary receipt's was seen.
    QCoro::Task<> acknowledge(QString key);
    QCoro::Task<> setAside(SetAsideSale sale);
    // Every sale set aside on this computer, and those of the current shift.
    const std::vector<SetAsideSale> &setAside() const { return m_setAside; }
    std::vector<SetAsideSale> setAsideInShift() const;
    // The shift's sales made without the service that still wait for it; one set aside waits
    // no more.
    int provisionalCount() const;
    // The shift's sales the service recorded at another total than their temporary receipt.
    std::vector<ShiftSale> differences() const;
    QCoro::Task<> setFloat(qint64 rials);
    QCoro::Task<> close();
    // Cash that went into the drawer (above 0) or out of it (below 0) at this till outside a
    // sale: a payment received or paid for an invoice, a return's refund.
    QCoro::Task<> moveCash(qint64 rials);
    qint64 cashIn() const { return m_cashIn; }
    qint64 cashOut() const { return m_cashOut; }

    // Cash put in or taken out by hand, each with its reason; drawer openings; the drawer as it
    // was counted note by note at the open and at the close.
    QCoro::Task<> addMove(DrawerMove move);
    const std::vector<DrawerMove> &moves() const { return m_moves; }
    qint64 movedIn() const;
    qint64 movedOut() const; // above 0
    QCoro::Task<> addOpening(DrawerOpening opening);
    const std::vector<DrawerOpening> &openings() const { return m_openings; }
    QCoro::Task<> setCount(bool closing, std::vector<NoteCount> counts);
    const std::vector<NoteCount> &openCount() const { return m_openCount; }
    const std::vector<NoteCount> &closeCount() const { return m_closeCount; }

    qint64 total() const;
    qint64 average() const;
    qint64 cashSales() const;
    qint64 expectedCash() const;
    std::vector<MethodTotal> byMethod() const;
    std::vector<TopItem> top() const;

    json::Json toJson() const;

    // The log of this user in this shop: another user or shop keeps a log of its own, in a file
    // of its own. A log from before logs had owners goes to the first owner who opens it.
    QCoro::Task<> useOwner(QString email, QString shop);
    bool owned() const { return !m_ownerEmail.isEmpty(); }
    static QString fileFor(const QString &email, const QString &shop);

    // A void or a return of one of the shift's sales; one of another shift, or one already
    // logged, changes nothing.
    QCoro::Task<> refund(ShiftRefund refund);
    const std::vector<ShiftRefund> &refunds() const { return m_refunds; }
    const ShiftSale *saleOf(qint64 invoiceId) const;
    // Taken off the shift's sales, and of it handed back in cash.
    qint64 refunded() const;
    qint64 cashRefunded() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _save();
    // What the file holds; false when the file held nothing.
    bool _take(const json::Json &file);
    void _forget();
    qint64 _refundedOn(qint64 invoiceId) const;

    JsonFile m_file;
    mutable std::optional<QDateTime> m_openedAt; // fixed at first use when nothing set it
    qint64 m_float = 0;
    std::vector<ShiftSale> m_sales;
    std::vector<std::pair<qint64, qint64>> m_picks;
    qint64 m_cashIn = 0;
    qint64 m_cashOut = 0;
    std::vector<SetAsideSale> m_setAside;
    std::vector<DrawerMove> m_moves;
    std::vector<DrawerOpening> m_openings;
    std::vector<NoteCount> m_openCount;
    std::vector<NoteCount> m_closeCount;
    std::vector<ShiftRefund> m_refunds;
    QString m_ownerEmail;
    QString m_ownerShop;
};

#pragma once

#include "journal.h"
#include "pos_models.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <optional>
#include <vector>

class Session;

// What a recorded sale gives back.
struct SaleResult
{
    InvoiceSummary invoice;
    QString message;
};

// Where the money of a sale goes; an id left out keeps the stored one.
struct Destination
{
    std::optional<qint64> cash;
    std::optional<qint64> bank;
    std::optional<qint64> terminal;
};

// One cash till while the sale screen is open: setup, cart, choices, quote and held carts, and
// the service requests of selling. Emits `changed` after every change it exposes.
class Till : public QObject
{
    Q_OBJECT
public:
    explicit Till(Session &session, QObject *parent = nullptr);

    const std::optional<PosSetup> &setup() const { return m_setup; }
    const std::optional<json::Json> &setupJson() const { return m_setupJson; }
    std::optional<qint64> warehouseId() const { return m_warehouseId; }
    const std::vector<CartLine> &lines() const { return m_lines; }
    const QString &method() const { return m_method; }
    std::optional<qint64> cashAccountId() const { return m_cashAccountId; }
    std::optional<qint64> bankAccountId() const { return m_bankAccountId; }
    std::optional<qint64> terminalId() const { return m_terminalId; }
    const std::optional<Option> &customer() const { return m_customer; }
    std::optional<qint64> sellerId() const { return m_sellerId; }
    qint64 discountRial() const { return m_discountRial; }
    std::optional<double> discountPercent() const { return m_discountPercent; }
    // The quote of the cart as it is now; none while the cart's own quote is still to come.
    const std::optional<Quote> &quote() const { return m_quote; }
    // A quote for the cart as it is now is on its way.
    bool quoting() const { return !m_quotingKey.isEmpty() && m_quotingKey == m_key; }
    // A sale of this cart is out: sent by this till, or again by the journal.
    bool selling() const;
    // The last sale got no definite answer: it may have been recorded. Its entry waits in the
    // journal, and the cart keeps its key until the same sale has been sent again and answered.
    bool inDoubt() const { return m_inDoubt; }
    // While a sale is out or in doubt its cart cannot change; goods added meanwhile wait.
    bool locked() const { return selling() || m_inDoubt; }
    const std::vector<CartLine> &waiting() const { return m_waiting; }
    // Takes a sale in doubt back from the cart kept with its journal entry: the cart locked
    // under the same key, so that the next sale sends the very same sale. Goods in the cart now
    // wait for it. Does nothing while a sale is out or in doubt; an unreadable cart throws
    // json::FormatError and changes nothing.
    void resumeDoubt(const json::Json &cart);
    // The sale request for a kept cart, member for member as `sell` sends it.
    static json::Json bodyOf(const json::Json &cart);
    // A kept cart's lines.
    static std::vector<CartLine> linesOf(const json::Json &cart);
    const std::vector<HeldCart> &held() const { return m_held; }
    // The cart is priced on this computer at this tax rate, while the service cannot be asked;
    // none: by the service again.
    void priceHere(std::optional<double> taxRate);
    bool pricedHere() const { return m_localRate.has_value(); }
    // The tax rate of the last quote the service gave this till; none before the first.
    std::optional<double> servedTaxRate() const { return m_servedRate; }

    QCoro::Task<> load();
    // Takes a setup object; an unreadable one throws json::FormatError and changes nothing.
    void adopt(const json::Json &setup);
    QCoro::Task<std::vector<PosItem>> find(QString query);
    QCoro::Task<std::vector<Option>> customers(QString query);

    void add(const PosItem &item);
    void setQty(const CartLine &line, double qty);
    qint64 countOf(qint64 variantId) const;
    void freshen(const std::vector<PosItem> &items);
    void setDiscount(std::optional<double> percent = std::nullopt, qint64 rial = 0);
    void toggleSeller(qint64 sellerId);
    void setCustomer(std::optional<Option> customer);
    void setMethod(const QString &method);
    void setDestination(const Destination &destination);
    void setWarehouse(qint64 warehouseId);

    QCoro::Task<> refreshQuote();
    QCoro::Task<SaleResult> sell();
    // Records the cart without the service: it waits in the journal's outbox under its key,
    // priced as the cart shows it now, and the cart empties. The entry as kept; an
    // ApiException (status -1) when it could not be written, and then the cart stays.
    JournalEntry sellHere(std::optional<qint64> tendered);
    // Frees the cart of a sale in doubt: the sale waits in the outbox with the totals the
    // service quoted. The entry as kept; none when there was no such sale.
    std::optional<JournalEntry> doubtToOutbox(std::optional<qint64> tendered);

    void clear();
    void hold();
    void resume(const HeldCart &cart);
    void dropHeld(const HeldCart &cart);
    void dropSetup();
    void dispose();
    // Carts taken over from an earlier till of the same user (its session ended under it):
    // they join the held ones under new numbers. Returns the last one as held now.
    std::optional<HeldCart> keepHeld(std::vector<HeldCart> carts);

Q_SIGNALS:
    void changed();

private:
    // The default choice among options: the first marked default, else the only one.
    static std::optional<qint64> _pick(const std::vector<Option> &options);
    void _changed();
    void _notify();
    const QString &_currentKey();
    json::Json _cartBody() const;
    // The cart and every choice of the sale, as its journal entry keeps it.
    json::Json _cart() const;
    void _settle(bool recorded);
    Provisional _shown(std::optional<qint64> tendered) const;
    void _emptyCart();

    Session &m_session;
    std::optional<PosSetup> m_setup;
    std::optional<qint64> m_warehouseId;
    std::vector<CartLine> m_lines;
    QString m_method = QStringLiteral("cash");
    std::optional<qint64> m_cashAccountId;
    std::optional<qint64> m_bankAccountId;
    std::optional<qint64> m_terminalId;
    std::optional<Option> m_customer;
    std::optional<qint64> m_sellerId;
    qint64 m_discountRial = 0;
    std::optional<double> m_discountPercent;
    std::optional<Quote> m_quote;
    QString m_quotingKey;
    bool m_selling = false;
    bool m_inDoubt = false;
    std::vector<CartLine> m_waiting;
    QString m_key;
    QTimer m_quoteTimer;
    std::optional<json::Json> m_setupJson;
    std::vector<HeldCart> m_held;
    quint64 m_lastHeldId = 0;
    bool m_disposed = false;
    std::optional<double> m_localRate;
    std::optional<double> m_servedRate;
};

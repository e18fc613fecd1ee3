#pragma once

#include "api/journal.h"
#include "api/pos_models.h"
#include "api/scan_confirm.h"
#include "cart_watch.h"
#include "desktop/parts/till_section.h"
#include "desktop/store.h"
#include "sale_notice.h"
#include "sale_outbox.h"
#include "screens/cash_hook.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiException;
class QDialog;
class Catalogue;
class QWidget;
class Session;
class ShiftDesk;
class ShiftMoney;
class Till;
class Updater;

// Shown while a sale that got no answer keeps the cart locked with its key.
inline const QString saleInDoubtText = QStringLiteral(
    "معلوم نیست فروش قبلی ثبت شد یا نه. "
    "تا «ثبت فروش» دوباره زده نشود، سبد تغییر نمی‌کند؛ "
    "همان فروش دوباره فرستاده می‌شود و دو بار ثبت "
    "نمی‌شود.");

// Said before leaving (a sign-out, closing the window) while money waits for the service.
// clang-format off
inline const QString keptWorkText = QStringLiteral("ثبت یک فروش، برگشت یا دریافت هنوز تمام نشده است. روی همین کامپیوتر می‌ماند و با ورود دوبارهٔ همین کاربر دوباره فرستاده می‌شود و دو بار ثبت نمی‌شود.");
// clang-format on

// What the sale screen shows instead of, or as, the till.
enum class SalePhase { loading, failed, offlineWithoutSetup, noWarehouse, ready };

// Where the keyboard should go once the next frame is drawn.
enum class SaleFocus { search, keys, away };

// How the discount dialog was answered.
struct DiscountAnswer
{
    bool remove = false; // "remove discount"
    bool percent = false; // the percentage, else the amount in the display unit
    QString text;
};

// The sale screen's state for as long as the user is signed in: owns the till's working objects,
// brings the till up from the service or from the setup copy, follows the connection, keeps the
// price list in step and runs the search, pick and small editing flows. Views read it, call its
// actions and redraw the part a signal names (`changed`: anything); none of them calls a model or
// the service itself.
class SaleScreenState : public QObject
{
    Q_OBJECT
public:
    static inline const QString setupCopyName = QStringLiteral("till-setup.json");
    static constexpr int topSellerCount = 24;

    explicit SaleScreenState(Session &session, QObject *parent = nullptr);
    ~SaleScreenState() override;

    Session &session() const { return m_session; }
    Till &till() const { return *m_till; }
    Catalogue &catalogue() const { return *m_catalogue; }
    TillPrefs &prefs() const { return *m_prefs; }
    ShiftLog &shift() const { return *m_shift; }
    ShiftDesk &desk() const { return *m_desk; }
    // The root's updater, for the settings section; none when the root keeps none.
    Updater *updater() const { return m_updater; }
    void setUpdater(Updater *updater) { m_updater = updater; }
    // Keeps the cash that invoice pages take in or pay out of one of the till's cash boxes in
    // the shift log, so that the drawer expects it.
    CashHook cashHook();

    const QString &searchText() const { return m_search; }
    const std::vector<PosItem> &results() const { return m_results; }
    const std::optional<QString> &resultsFor() const { return m_resultsFor; }
    // The result that the arrows have chosen and Enter adds; -1 when none.
    int chosenResult() const { return m_chosenResult; }
    bool searching() const { return m_searching; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<QString> &notice() const { return m_notice; }
    // A warning unless the notice is good news.
    Tone noticeTone() const { return m_notice.tone(); }
    TillSection section() const { return m_section; }
    bool showAll() const { return m_showAll; }
    bool notOffered() const { return m_notOffered; }
    bool offline() const { return m_offline; }
    // Offline, and selling goes on: the setting is on, a setup that sells with a warehouse, a
    // price list on this computer, and the outbox within its limits.
    bool sellsOffline() const;
    // Offline with only prices to look at.
    bool lookOnly() const { return m_offline && !sellsOffline(); }
    // Why selling offline stopped at one of the outbox's limits; none below them.
    std::optional<QString> outboxFull() const;
    // The user's sales waiting in the outbox, and how many of them the service refused.
    int outboxCount() const { return m_outbox->count(); }
    int refusedCount() const { return m_outbox->refused(); }
    // The payment methods of a sale now: offline, only those that need no customer.
    std::vector<PayMethod> methods() const;
    bool wide() const { return m_wide; }
    bool syncFailed() const { return m_syncFailed; }
    bool fromCopy() const { return m_fromCopy; }
    bool knocking() const { return m_knockTimer.isActive(); }
    // Grows with every change of the till, so a view can tell whether it has drawn it already.
    quint64 tillRevision() const { return m_tillRevision; }
    bool syncing() const { return m_syncTimer.isActive(); }
    // Rials the customer handed over for a cash sale, when the cashier said.
    std::optional<qint64> tendered() const { return m_tendered; }
    // Rials a cash sale still lacks: the amount handed over is below the total. Such a sale is
    // not recorded; none when nothing is missing.
    std::optional<qint64> tenderShort() const;

    SalePhase phase() const;
    QString unit() const;
    // The setup lets this user record sales.
    bool canSell() const;
    // A sale action may run now: the sale section, online, a setup that sells.
    bool onSale() const;
    // The receipt pane is closed: offline, or no setup yet.
    bool paneLocked() const;
    // The price list's browsing list and this till's top sellers, kept until either changes.
    const std::vector<PosItem> &everything() const;
    const std::vector<PosItem> &topSellers() const;

    // Starts listening, the small loads, the clock and the setup load.
    void start();

    QCoro::Task<> load();
    QCoro::Task<> knock();
    QCoro::Task<> syncList(bool whole = false);
    void onSearch(const QString &text);
    QCoro::Task<> find(QString text);
    // The search action of the compact field: at once, without the pause after typing.
    QCoro::Task<> searchNow(QString text);
    QCoro::Task<> submitted(QString text);
    QCoro::Task<ScanAnswer> scanned(QString code);
    // The camera scanner over `over`, its codes looked up by `scanned`, until it closes.
    QCoro::Task<> openScanner(QWidget *over);
    void pick(const PosItem &item);
    // Moves the chosen result by `step` through the search's results, from none to the first.
    void moveChoice(int step);
    void setWarehouse(qint64 warehouseId);
    void setWide(bool wide) { m_wide = wide; }
    void go(TillSection section);
    void setShowAll(bool showAll);

    // Cart actions of the views; each goes to the till as it is.
    void step(const CartLine &line, int by);
    void applyQty(const CartLine &line, const QString &text);
    void applyDiscount(const DiscountAnswer &answer);
    void chooseSeller(qint64 id); // -1 clears the choice
    void chooseDestination(qint64 id);
    void setMethod(const QString &method);
    void clearCart();
    void hold();
    void resume(const HeldCart &cart);
    void setTendered(qint64 rials);
    // At most two round amounts above the total, ascending, in rials.
    static std::vector<qint64> tenderGuesses(qint64 totalRial, const QString &unit);
    // Records the cart, logs the sale, prints and confirms it over `over`.
    QCoro::Task<> sell(QWidget *over);
    // The outbox page's actions: send a refused sale again; set it aside with a reason (false,
    // and nothing changed, without one); acknowledge a recorded total that differs.
    QCoro::Task<> resendRefused(QString key);
    bool setAside(const QString &key, const QString &reason);
    // Asks the reason over `over`, then sets the sale aside.
    QCoro::Task<> askSetAside(QString key, QWidget *over);
    void acknowledge(const QString &key);

    // The dialogs, opened over `over`; each applies its answer when the screen still exists.
    QCoro::Task<> editQty(CartLine line, QWidget *over);
    QCoro::Task<> editDiscount(QWidget *over);
    QCoro::Task<> chooseCustomer(QWidget *over);
    QCoro::Task<> askTendered(QWidget *over);
    QCoro::Task<> signOut(QWidget *over);

Q_SIGNALS:
    // Anything may have changed: each view redraws what differs from what it shows.
    void changed();
    // The cart's lines were added, removed or reordered; `touched` is the line just added or
    // changed (-1: none), which the views keep in view.
    void linesChanged(int touched);
    // One line changed in place (its quantity, price or name).
    void lineChanged(int position);
    // The totals, the quote, the tendered amount or a choice of the sale changed.
    void totalsChanged();
    // The results, their notice, the search's progress or the chosen result changed.
    void resultsChanged();
    // The state replaced the search text (a pick empties it); views show it as it is.
    void searchReplaced(const QString &text);
    void focusWanted(SaleFocus focus);

private:
    QCoro::Task<> _openFromCopy();
    // Opens the stored price list beside the setup's load; what needs the list waits for it.
    QCoro::Task<> _openList();
    // The warehouse of the price list, once it is open: a switch while it opens would drop it.
    void _useWarehouse(qint64 warehouseId);
    // A code entered before the list was open is added from its code table when the table
    // comes before the service's answer.
    void _codeTableIn();
    // The price list's index is built once the first line is drawn, a search is typed or the
    // start is over, whichever comes first.
    void _releaseIndex();
    // Runs `work` once the frame now due has been painted.
    void _afterFrame(std::function<void()> work);
    void _keepSetup();
    // A sale of this user that waits in the journal comes back into the cart once a setup is
    // there to sell with.
    void _resumeDoubt();
    // A sale the journal settled: the shift log, the drawer and the price list follow it.
    void _saleSettled(const JournalEntry &entry, const JournalAnswer &answer);
    void _backOnline();
    void _wentOffline();
    void _findOnThisComputer(const QString &query);
    void _dropSearch();
    QCoro::Task<> _confirm(QString code);
    QCoro::Task<> _syncNewList();
    void _setResults(std::vector<PosItem> items, std::optional<QString> query);
    void _redraw();
    // Tells the views which part of the cart the till's change touched; a change beyond the
    // cart (a setup, a warehouse, a held cart, a lock) redraws everything.
    void _tillChanged();
    void _resultsChanged();
    void _saleFailed(const ApiException &failure);
    // The till prices here exactly while it sells offline.
    void _followPricing();
    // Sends the outbox and whatever else waits; offline again when the service went away.
    QCoro::Task<> _post();
    void _writeSetupCopy();
    // A sale kept in the outbox (made offline, or freed from doubt): the shift log, the price
    // list's stock, the temporary receipt and the confirmation.
    QCoro::Task<> _keptHere(JournalEntry entry, std::vector<SoldLine> lines, QString methodLabel,
        std::optional<QString> customer, QWidget *over);

    Session &m_session;
    std::unique_ptr<Till> m_till;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<TillPrefs> m_prefs;
    std::unique_ptr<ShiftLog> m_shift;
    std::unique_ptr<ShiftDesk> m_desk;
    JsonFile m_setupCopy;
    bool m_doubtLooked = false;

    QString m_search;
    QTimer m_searchTimer;
    std::vector<PosItem> m_results;
    bool m_searching = false;
    Updater *m_updater = nullptr; // the root's, which outlives every page
    std::optional<QString> m_loadError;
    SaleNotice m_notice;
    int m_searchGen = 0;
    TillSection m_section = TillSection::sale;
    bool m_showAll = false;
    bool m_notOffered = false;
    QTimer m_clockTimer;
    QTimer m_fetchingTimer;
    bool m_opened = false;
    bool m_offline = false;
    bool m_wide = true;
    QTimer m_knockTimer;
    QTimer m_syncTimer;
    bool m_syncFailed = false;
    bool m_fromCopy = false;
    std::optional<QString> m_resultsFor;
    int m_chosenResult = -1;
    quint64 m_tillRevision = 0;
    std::optional<qint64> m_tendered;
    QPointer<QDialog> m_scanner; // while it is open
    std::optional<double> m_taxRate; // of the service's last quote, kept with the setup copy

    CartWatch m_cartWatch;
    std::unique_ptr<SaleOutbox> m_outbox;
    bool m_listOpening = false;
    std::optional<qint64> m_pendingWarehouse; // for the list, once it is open
    bool m_syncAfterOpen = false;
    bool m_indexHeld = false;
    std::optional<QString> m_pendingCode; // entered before the list was open
    bool m_findAfterOpen = false; // a search offline waits for the list

    mutable std::optional<std::vector<PosItem>> m_everything;
    mutable std::optional<std::vector<PosItem>> m_topSellers;
    std::unique_ptr<ShiftMoney> m_money;
};

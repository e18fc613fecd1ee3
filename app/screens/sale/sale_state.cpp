#include "sale_state.h"

#include "api/catalogue.h"
#include "api/session.h"
#include "api/till.h"
#include "async.h"
#include "desktop/shift_desk.h"
#include "desktop/shift_money.h"
#include "dialogs/customer_picker.h"
#include "dialogs/discount_dialog.h"
#include "dialogs/quantity_dialog.h"
#include "format.h"
#include "platform/clock.h"
#include "screens/sale/drawer_actions.h"
#include "screens/scanner_screen.h"
#include "ui/after_frame.h"
#include "ui/dialogs.h"
#include "ui/text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;

constexpr auto searchDelay = 300ms;
constexpr auto clockPeriod = 30s;
constexpr auto knockPeriod = 15s;
constexpr auto syncPeriod = 60s;
// The download's count is redrawn at most this often: a page every few milliseconds would
// otherwise redraw the whole screen each time.
constexpr auto fetchingPeriod = 250ms;
// The price list's index waits this long after the list is open for a first scan to pass.
constexpr auto indexDelay = 1500ms;

// A reply whose shape could not be read is told like a refusal, with the general message.
ApiException unreadable()
{
    return {ApiException::generalMessage(), 200};
}

std::optional<QString> profileEmail(const Session &session)
{
    if (!session.profile() || session.profile()->email.isEmpty())
        return std::nullopt;
    return session.profile()->email;
}

} // namespace

SaleScreenState::SaleScreenState(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_till(std::make_unique<Till>(session))
    , m_catalogue(std::make_unique<Catalogue>())
    , m_prefs(std::make_unique<TillPrefs>())
    , m_shift(std::make_unique<ShiftLog>())
    , m_desk(std::make_unique<ShiftDesk>(session.api()))
    , m_setupCopy(setupCopyName)
    , m_outbox(std::make_unique<SaleOutbox>(session, *m_shift))
{
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(searchDelay);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { spawn(find(m_search)); });
    m_clockTimer.setInterval(clockPeriod);
    connect(&m_clockTimer, &QTimer::timeout, this, &SaleScreenState::_redraw);
    m_fetchingTimer.setSingleShot(true);
    m_fetchingTimer.setInterval(fetchingPeriod);
    connect(&m_fetchingTimer, &QTimer::timeout, this, &SaleScreenState::_redraw);
    m_knockTimer.setInterval(knockPeriod);
    connect(&m_knockTimer, &QTimer::timeout, this, [this] { spawn(knock()); });
    m_syncTimer.setInterval(syncPeriod);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] { spawn(syncList()); });
}

SaleScreenState::~SaleScreenState()
{
    m_searchTimer.stop();
    m_knockTimer.stop();
    m_syncTimer.stop();
    m_clockTimer.stop();
    m_fetchingTimer.stop();
    m_till->disconnect(this);
    m_till->dispose();
    m_catalogue->dispose();
    m_desk->dispose();
}

void SaleScreenState::start()
{
    connect(m_till.get(), &Till::changed, this, [this] {
        ++m_tillRevision;
        // The rate of the service's last quote prices the next sale made without it.
        if (m_till->servedTaxRate() && m_till->servedTaxRate() != m_taxRate) {
            m_taxRate = m_till->servedTaxRate();
            _writeSetupCopy();
        }
        _tillChanged();
    });
    Journal &journal = m_session.journal();
    connect(&journal, &Journal::settled, this,
        [this](const JournalEntry &entry, const JournalAnswer &answer) {
            if (entry.kind == Journal::sale)
                _saleSettled(entry, answer);
        });
    connect(&journal, &Journal::refused, this, [this](const JournalEntry &entry) {
        m_notice = SaleOutbox::refusedNotice(entry);
        _redraw();
    });
    connect(m_outbox.get(), &SaleOutbox::changed, this, &SaleScreenState::_redraw);
    // Told once, when the screen opens: a journal read only in part, and work of a signed-out
    // user that is now this one's to send.
    QStringList told;
    if (const std::optional<QString> damage = journal.damage())
        told << *damage;
    if (const int adopted = journal.takeAdopted(); adopted > 0)
        // clang-format off
        told << QStringLiteral("%1 فروش، برگشت یا دریافت که پیش از شناخته شدن کاربر روی این کامپیوتر مانده بود، حالا به نام شما فرستاده می‌شود.").arg(format::faDigits(adopted));
    // clang-format on
    if (!told.isEmpty())
        m_notice = told.join(QLatin1Char('\n'));
    connect(m_prefs.get(), &TillPrefs::changed, this, &SaleScreenState::_redraw);
    connect(m_desk.get(), &ShiftDesk::changed, this, &SaleScreenState::_redraw);
    connect(m_shift.get(), &ShiftLog::changed, this, [this] {
        m_topSellers.reset();
        _redraw();
    });
    // The price list is shown too: its browsing lists are made again on the next drawing.
    connect(m_catalogue.get(), &Catalogue::changed, this, [this] {
        m_everything.reset();
        m_topSellers.reset();
        _redraw();
    });
    connect(m_catalogue.get(), &Catalogue::fetching, this, [this] {
        if (!m_fetchingTimer.isActive())
            m_fetchingTimer.start();
    });
    spawn(m_prefs->load());
    spawn(m_shift->load());
    m_money = std::make_unique<ShiftMoney>(m_session, *m_till, *m_shift, *m_desk);
    spawn(m_desk->refresh());
    m_clockTimer.start();
    spawn(load());
}

void SaleScreenState::_redraw()
{
    _followPricing();
    Q_EMIT changed();
}

void SaleScreenState::_tillChanged()
{
    const CartWatch::Change change = m_cartWatch.take(*m_till);
    if (change.beyondCart)
        return _redraw();
    if (change.lines)
        Q_EMIT linesChanged(change.touched);
    else if (change.touched >= 0)
        Q_EMIT lineChanged(change.touched);
    Q_EMIT totalsChanged();
}

void SaleScreenState::_resultsChanged()
{
    Q_EMIT resultsChanged();
}

void SaleScreenState::_followPricing()
{
    m_till->priceHere(sellsOffline() ? std::optional(m_taxRate.value_or(0)) : std::nullopt);
}

bool SaleScreenState::sellsOffline() const
{
    return m_offline && m_prefs->offlineSales() && canSell() && m_till->warehouseId()
        && !m_catalogue->isEmpty() && !outboxFull();
}

std::optional<QString> SaleScreenState::outboxFull() const
{
    // Without the service's tax rate a temporary receipt would leave the tax out, and the books
    // would record more than the customer paid.
    if (!m_taxRate)
        return QStringLiteral("این صندوق هنوز نرخ مالیات را از سرور نگرفته، پس بدون اینترنت "
                              "نمی‌فروشد. با وصل شدن اینترنت و قیمت گرفتن اولین "
                              "سبد، "
                              "فروش "
                              "بدون اینترنت هم ممکن می‌شود.");
    return m_outbox->full(m_prefs->values());
}

std::vector<PayMethod> SaleScreenState::methods() const
{
    if (!m_till->setup())
        return {};
    std::vector<PayMethod> methods = m_till->setup()->methods;
    if (m_offline)
        std::erase_if(methods, [](const PayMethod &method) { return needsCustomer(method.key); });
    return methods;
}

SalePhase SaleScreenState::phase() const
{
    if (!m_till->setup()) {
        if (m_offline)
            return SalePhase::offlineWithoutSetup;
        return m_loadError ? SalePhase::failed : SalePhase::loading;
    }
    if (!m_till->warehouseId())
        return SalePhase::noWarehouse;
    return SalePhase::ready;
}

QString SaleScreenState::unit() const
{
    return m_session.unit();
}

bool SaleScreenState::canSell() const
{
    return m_till->setup() && m_till->setup()->canSell;
}

bool SaleScreenState::onSale() const
{
    return m_section == TillSection::sale && canSell() && (!m_offline || sellsOffline());
}

bool SaleScreenState::paneLocked() const
{
    return !m_till->setup() || lookOnly();
}

const std::vector<PosItem> &SaleScreenState::everything() const
{
    if (!m_everything)
        m_everything = m_catalogue->list();
    return *m_everything;
}

const std::vector<PosItem> &SaleScreenState::topSellers() const
{
    if (m_topSellers)
        return *m_topSellers;
    // Most often sold first; equally often sold in the order first sold.
    std::vector<std::pair<qint64, qint64>> picks = m_shift->picks();
    std::stable_sort(picks.begin(), picks.end(),
        [](const auto &a, const auto &b) { return a.second > b.second; });
    std::vector<PosItem> top;
    QSet<qint64> taken; // a shift file may name a variant twice ("7" and "07")
    for (const auto &pick : picks) {
        if (top.size() == size_t(topSellerCount))
            break;
        if (taken.contains(pick.first))
            continue;
        taken.insert(pick.first);
        if (std::optional<PosItem> item = m_catalogue->find(pick.first))
            top.push_back(std::move(*item));
    }
    m_topSellers = std::move(top);
    return *m_topSellers;
}

QCoro::Task<> SaleScreenState::load()
{
    QPointer<SaleScreenState> self(this);
    m_loadError.reset();
    _redraw();
    if (!m_opened) {
        m_opened = true;
        // The setup copy and the setup's request go out beside the list's opening: the till
        // sells from the service's answers before its own list is read.
        spawn(_openList());
        co_await _openFromCopy();
        if (!self)
            co_return;
        _resumeDoubt();
    }
    std::optional<ApiException> failure;
    try {
        co_await m_till->load();
    } catch (const ApiException &error) {
        failure = error;
    } catch (const json::FormatError &) {
        failure = unreadable();
    }
    if (!self)
        co_return;
    if (!failure) {
        _backOnline();
        co_return;
    }
    if (failure->status == 0) {
        _wentOffline();
    } else if (m_fromCopy) {
        // The service refused this user: the copy must not stand in for its answer.
        m_fromCopy = false;
        m_till->dropSetup();
    }
    m_loadError = failure->message;
    _redraw();
}

QCoro::Task<> SaleScreenState::_openFromCopy()
{
    QPointer<SaleScreenState> self(this);
    const std::optional<QString> email = profileEmail(m_session);
    const std::optional<json::Json> stored = co_await m_setupCopy.read();
    if (!self || !stored || m_till->setup() || !email)
        co_return;
    m_taxRate = json::optReal(*stored, "tax_rate");
    const json::Json *owner = json::member(*stored, "email");
    const json::Json *setup = json::member(*stored, "setup");
    if (!owner || !owner->is_string() || json::toQString(owner->get<std::string>()) != *email
        || !setup || !setup->is_object())
        co_return;
    try {
        m_till->adopt(*setup);
    } catch (const json::FormatError &) {
        co_return; // a copy we cannot read is no copy
    }
    m_fromCopy = true;
    if (const std::optional<qint64> warehouse = m_till->warehouseId())
        _useWarehouse(*warehouse);
}

QCoro::Task<> SaleScreenState::_openList()
{
    QPointer<SaleScreenState> self(this);
    m_listOpening = true;
    m_indexHeld = true;
    m_catalogue->holdIndex(true);
    co_await m_catalogue->open();
    if (!self)
        co_return;
    m_listOpening = false;
    // A start without a scan builds it all the same, soon after.
    QTimer::singleShot(indexDelay, this, &SaleScreenState::_releaseIndex);
    if (const std::optional<qint64> warehouse = std::exchange(m_pendingWarehouse, std::nullopt))
        m_catalogue->useWarehouse(*warehouse);
    if (std::exchange(m_syncAfterOpen, false))
        spawn(syncList());
    _codeTableIn();
    if (std::exchange(m_findAfterOpen, false) && !m_search.trimmed().isEmpty())
        spawn(find(m_search));
    _redraw();
}

void SaleScreenState::_releaseIndex()
{
    if (!std::exchange(m_indexHeld, false))
        return;
    m_catalogue->holdIndex(false);
}

void SaleScreenState::_useWarehouse(qint64 warehouseId)
{
    if (m_listOpening)
        m_pendingWarehouse = warehouseId;
    else
        m_catalogue->useWarehouse(warehouseId);
}

void SaleScreenState::_codeTableIn()
{
    const std::optional<QString> code = std::exchange(m_pendingCode, std::nullopt);
    // Only while the field still holds the code: the cashier may have moved on.
    if (!code || m_search.trimmed() != *code || m_section != TillSection::sale || !m_wide
        || lookOnly() || !canSell())
        return;
    if (const std::optional<PosItem> hit = m_catalogue->byCode(*code)) {
        pick(*hit);
        if (!m_offline)
            _afterFrame([this, code = *code] { spawn(_confirm(code)); });
    }
}

void SaleScreenState::_afterFrame(std::function<void()> work)
{
    afterFrame(this, std::move(work));
}

void SaleScreenState::_keepSetup()
{
    m_fromCopy = false;
    _writeSetupCopy();
}

void SaleScreenState::_writeSetupCopy()
{
    const std::optional<QString> email = profileEmail(m_session);
    if (!m_till->setupJson() || !email || m_fromCopy)
        return;
    json::Json copy = json::Json::object();
    copy["email"] = json::toStd(*email);
    copy["setup"] = *m_till->setupJson();
    copy["tax_rate"] = json::orNull(m_taxRate);
    spawn(m_setupCopy.write(std::move(copy)));
}

void SaleScreenState::_resumeDoubt()
{
    if (m_doubtLooked || !m_till->setup() || m_till->locked())
        return;
    m_doubtLooked = true;
    for (const JournalEntry &entry : m_session.journal().mine()) {
        if (entry.kind != Journal::sale || entry.inOutbox())
            continue;
        const std::optional<qint64> warehouse = m_till->warehouseId();
        try {
            m_till->resumeDoubt(entry.cart);
        } catch (const json::FormatError &) {
            continue; // its request is still sent again as it was; only the cart cannot show it
        }
        if (m_till->warehouseId() && m_till->warehouseId() != warehouse)
            _useWarehouse(*m_till->warehouseId());
        m_notice = saleInDoubtText;
        _redraw();
        return;
    }
}

void SaleScreenState::_backOnline()
{
    m_knockTimer.stop();
    _keepSetup();
    _resumeDoubt();
    // What waits in the journal goes out again now that the service answers.
    spawn(_post());
    const bool wasOffline = m_offline;
    m_offline = false;
    if (const std::optional<qint64> warehouse = m_till->warehouseId()) {
        _useWarehouse(*warehouse);
        if (!m_syncTimer.isActive())
            m_syncTimer.start();
        spawn(syncList());
    }
    if (wasOffline) {
        m_loadError.reset();
        m_notice = m_till->inDoubt() ? std::optional(saleInDoubtText) : std::nullopt;
        _setResults({}, std::nullopt);
        if (!m_till->lines().empty())
            spawn(m_till->refreshQuote());
        if (!m_search.trimmed().isEmpty())
            spawn(find(m_search));
    }
    _redraw();
}

void SaleScreenState::_wentOffline()
{
    if (!m_knockTimer.isActive())
        m_knockTimer.start();
    m_syncTimer.stop();
    if (m_offline)
        return;
    m_offline = true;
    _setResults({}, std::nullopt);
    m_notice.reset();
    _redraw();
    if (!m_search.trimmed().isEmpty())
        spawn(find(m_search));
}

QCoro::Task<> SaleScreenState::_post()
{
    QPointer<SaleScreenState> self(this);
    const std::optional<SaleOutbox::Posted> posted = co_await m_outbox->post();
    if (!self || !posted)
        co_return;
    if (!posted->reached) {
        _wentOffline();
    } else if (posted->fewer) {
        spawn(syncList()); // the service's stock has changed
        if (m_desk->served())
            spawn(m_desk->refresh());
    }
}

QCoro::Task<> SaleScreenState::knock()
{
    QPointer<SaleScreenState> self(this);
    try {
        co_await m_till->load();
    } catch (const ApiException &) {
        co_return; // still offline; the timer knocks again
    } catch (const json::FormatError &) {
        co_return;
    }
    if (self)
        _backOnline();
}

QCoro::Task<> SaleScreenState::syncList(bool whole)
{
    if (m_offline || !m_till->warehouseId())
        co_return;
    if (m_listOpening) {
        // Synchronised once the stored list is open, from where it was left.
        m_syncAfterOpen = true;
        co_return;
    }
    QPointer<SaleScreenState> self(this);
    std::optional<SyncResult> result;
    try {
        result = co_await m_catalogue->sync(m_session, whole);
    } catch (const ApiException &) {
    } catch (const json::FormatError &) {
    }
    if (!self)
        co_return;
    // A failed sync is only reported; the next one runs on the timer, online or not.
    m_syncFailed = !result;
    if (result)
        m_notOffered = *result == SyncResult::notOffered;
    // A sale that got no answer at the last attempt is tried again while the service answers.
    if (result && outboxCount() > refusedCount())
        spawn(_post());
    _redraw();
}

void SaleScreenState::_setResults(std::vector<PosItem> items, std::optional<QString> query)
{
    m_results = std::move(items);
    m_resultsFor = std::move(query);
    m_chosenResult = -1;
}

void SaleScreenState::moveChoice(int step)
{
    // Only among results that Enter could add.
    if (m_section != TillSection::sale || !m_wide || m_offline || !canSell() || m_results.empty()
        || m_resultsFor != m_search.trimmed())
        return;
    const int last = int(m_results.size()) - 1;
    const int next = m_chosenResult < 0 ? (step > 0 ? 0 : last) : m_chosenResult + step;
    m_chosenResult = std::clamp(next, 0, last);
    _resultsChanged();
}

void SaleScreenState::onSearch(const QString &text)
{
    m_search = text;
    m_chosenResult = -1; // the choice was among the results of another text
    m_searchTimer.stop();
    if (!text.trimmed().isEmpty()) {
        m_searchTimer.start();
        return;
    }
    _dropSearch();
    _setResults({}, std::nullopt);
    m_notice.reset();
    _resultsChanged();
}

QCoro::Task<> SaleScreenState::find(QString text)
{
    const int generation = ++m_searchGen;
    const QString query = text.trimmed();
    if (query.isEmpty())
        co_return;
    _releaseIndex(); // searches by name are what it is for
    if (m_offline && m_listOpening) {
        // Answered once the list on this computer is read, not with an empty one.
        m_searching = true;
        m_findAfterOpen = true;
        _resultsChanged();
        co_return;
    }
    if (m_offline) {
        _findOnThisComputer(query);
        co_return;
    }
    std::vector<PosItem> local;
    if (m_catalogue->wholeAt())
        local = m_catalogue->search(query);
    m_searching = true;
    m_notice.reset();
    if (!local.empty())
        _setResults(std::move(local), query);
    _resultsChanged();

    QPointer<SaleScreenState> self(this);
    const std::optional<qint64> warehouse = m_till->warehouseId();
    std::optional<ApiException> failure;
    std::vector<PosItem> items;
    try {
        items = co_await m_till->find(query);
    } catch (const ApiException &error) {
        failure = error;
    } catch (const json::FormatError &) {
        failure = unreadable();
    }
    if (!self)
        co_return;
    const bool latest = generation == m_searchGen;
    if (failure) {
        if (latest && failure->status == 0 && m_offline)
            _findOnThisComputer(query);
        else if (latest && failure->status == 0)
            _wentOffline(); // searches again, on this computer
        else if (latest)
            m_notice = failure->message;
    } else {
        // Even an overtaken answer teaches the price list and the cart the latest prices.
        m_catalogue->remember(warehouse, items);
        m_till->freshen(items);
        if (latest)
            _setResults(std::move(items), query);
    }
    if (generation == m_searchGen) {
        m_searching = false;
        _resultsChanged();
    }
}

CashHook SaleScreenState::cashHook()
{
    // The drawer's figures follow the journal's and the void's answers (ShiftMoney), whichever
    // page sent them; the page that hands cash over only opens the drawer for it.
    return [self = QPointer<SaleScreenState>(this)](qint64 accountId, qint64 rials) {
        if (!self || !self->m_till->setup() || rials == 0)
            return;
        const std::vector<Option> &boxes = self->m_till->setup()->cashAccounts;
        const bool intoDrawer = std::any_of(boxes.begin(), boxes.end(),
            [accountId](const Option &box) { return box.id == accountId; });
        if (intoDrawer)
            drawer::afterCash(*self, QApplication::activeWindow(), DrawerOpening::cashBack);
    };
}

void SaleScreenState::_dropSearch()
{
    // A search still out must not bring its answer back into a field that moved on, and
    // nothing is being searched for any more.
    ++m_searchGen;
    m_searching = false;
}

QCoro::Task<> SaleScreenState::searchNow(QString text)
{
    m_searchTimer.stop();
    co_await find(std::move(text));
}

QCoro::Task<> SaleScreenState::openScanner(QWidget *over)
{
    auto *scanner
        = new ScannerScreen([this](QString code) { return scanned(std::move(code)); }, over);
    scanner->setAttribute(Qt::WA_DeleteOnClose);
    m_scanner = scanner;
    co_await awaitFinished(scanner);
}

void SaleScreenState::_findOnThisComputer(const QString &query)
{
    std::vector<PosItem> found = m_catalogue->search(query);
    m_searching = false;
    if (!found.empty())
        m_notice.reset();
    else if (m_catalogue->isEmpty())
        m_notice = QStringLiteral("هنوز فهرست قیمتی روی این کامپیوتر نیست. با وصل شدن اینترنت، "
                                  "خودش گرفته می‌شود.");
    else
        m_notice = QStringLiteral("این کالا در فهرست قیمت این کامپیوتر نیست.");
    _setResults(std::move(found), query);
    _resultsChanged();
}

QCoro::Task<> SaleScreenState::submitted(QString text)
{
    m_searchTimer.stop();
    const QString code = text.trimmed();
    // The price section only looks prices up: nothing it finds goes into the cart.
    if (m_section == TillSection::sale && m_wide && !lookOnly() && canSell()) {
        if (const std::optional<PosItem> hit = m_catalogue->byCode(code)) {
            pick(*hit);
            // The service confirms the line once it is drawn: its request waits for the frame.
            if (!m_offline)
                _afterFrame([this, code] { spawn(_confirm(code)); });
            co_return;
        }
        // The list is still being read: its code table may answer before the service does.
        if (m_listOpening && !code.isEmpty())
            m_pendingCode = code;
    }
    if (m_chosenResult >= 0 && m_chosenResult < int(m_results.size()) && m_resultsFor == code
        && m_section == TillSection::sale && m_wide && !m_offline && canSell()) {
        pick(m_results[std::size_t(m_chosenResult)]);
        co_return;
    }
    QPointer<SaleScreenState> self(this);
    co_await find(text);
    if (!self || !m_wide)
        co_return;
    if (m_section == TillSection::sale && !lookOnly() && m_results.size() == 1
        && m_resultsFor == code && canSell())
        pick(m_results.front());
    Q_EMIT focusWanted(SaleFocus::search);
}

QCoro::Task<> SaleScreenState::_confirm(QString code)
{
    QPointer<SaleScreenState> self(this);
    const std::optional<qint64> warehouse = m_till->warehouseId();
    std::vector<PosItem> items;
    try {
        items = co_await m_till->find(code);
    } catch (const ApiException &error) {
        if (self && error.status == 0)
            _wentOffline();
        co_return;
    } catch (const json::FormatError &) {
        co_return;
    }
    if (!self)
        co_return;
    m_catalogue->remember(warehouse, items);
    m_till->freshen(items);
}

QCoro::Task<ScanAnswer> SaleScreenState::scanned(QString code)
{
    QPointer<SaleScreenState> self(this);
    const std::vector<PosItem> items = co_await m_till->find(code);
    if (!self)
        co_return ScanAnswer {};
    if (items.size() == 1) {
        const PosItem &item = items.front();
        m_till->add(item);
        const QString count = (format::qty(double(m_till->countOf(item.variantId)))
            + QLatin1Char(' ') + item.unit.value_or(QString()))
                                  .trimmed();
        co_return ScanAnswer {
            true, QStringLiteral("«%1» به سبد اضافه شد. در سبد: %2").arg(item.name, count)};
    }
    if (items.empty())
        co_return ScanAnswer {false, QStringLiteral("کالایی با بارکد «%1» پیدا نشد.").arg(code)};
    const QString several = QStringLiteral("چند کالا با این کد هست. از فهرست انتخاب کنید.");
    if (m_scanner)
        m_scanner->close(); // the cashier chooses from the list
    _dropSearch();
    m_search = code;
    Q_EMIT searchReplaced(code);
    _setResults(items, code.trimmed());
    m_notice = several;
    _redraw();
    co_return ScanAnswer {false, several};
}

void SaleScreenState::pick(const PosItem &item)
{
    if (lookOnly())
        return;
    // A copy: the item may be one of the results, which go before the cart changes.
    const PosItem chosen = item;
    // The search is gone before the cart changes, so that the line is drawn beside the goods as
    // they will stay, and the results are told once.
    m_searchTimer.stop();
    _dropSearch();
    m_pendingCode.reset();
    m_search.clear();
    Q_EMIT searchReplaced(QString());
    _setResults({}, std::nullopt);
    m_notice.reset();
    m_till->add(chosen);
    _resultsChanged();
    Q_EMIT focusWanted(m_wide ? SaleFocus::search : SaleFocus::away);
    if (m_indexHeld)
        _afterFrame([this] { _releaseIndex(); });
}

void SaleScreenState::setWarehouse(qint64 warehouseId)
{
    m_till->setWarehouse(warehouseId);
    // The till keeps its warehouse while its cart is out for sale.
    if (m_till->warehouseId() != warehouseId)
        return;
    _useWarehouse(warehouseId);
    spawn(_syncNewList());
    _setResults({}, std::nullopt);
    _redraw();
}

QCoro::Task<> SaleScreenState::_syncNewList()
{
    QPointer<SaleScreenState> self(this);
    co_await syncList();
    // A sync that was running already is joined, and it was for the old warehouse: without a
    // second one the new warehouse would have no list until the timer's next sync.
    if (self && !m_catalogue->wholeAt())
        co_await syncList();
}

void SaleScreenState::go(TillSection section)
{
    m_section = section;
    _redraw();
    const bool searching = section == TillSection::sale || section == TillSection::price;
    Q_EMIT focusWanted(searching ? SaleFocus::search : SaleFocus::keys);
}

void SaleScreenState::setShowAll(bool showAll)
{
    m_showAll = showAll;
    _redraw();
}

QCoro::Task<> SaleScreenState::editQty(CartLine line, QWidget *over)
{
    QPointer<SaleScreenState> self(this);
    auto *dialog = new QuantityDialog(line.item, format::qty(line.qty), over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await awaitFinished(dialog);
    if (self && result == QDialog::Accepted)
        applyQty(line, dialog->text());
}

QCoro::Task<> SaleScreenState::editDiscount(QWidget *over)
{
    QPointer<SaleScreenState> self(this);
    const std::optional<double> percent = m_till->discountPercent();
    QString current;
    if (percent)
        current = format::qty(*percent);
    else if (m_till->discountRial() > 0)
        current = format::money(m_till->discountRial(), unit(), false);
    auto *dialog = new DiscountDialog(unit(), percent.has_value(), over, current);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitFinished(dialog);
    if (self && dialog->answer())
        applyDiscount(*dialog->answer());
}

QCoro::Task<> SaleScreenState::chooseCustomer(QWidget *over)
{
    if (m_offline)
        co_return; // the service's customers cannot be looked up
    QPointer<SaleScreenState> self(this);
    const std::optional<Option> chosen = co_await ::chooseCustomer(*m_till, over);
    if (!self || !chosen)
        co_return;
    if (chosen->id == 0)
        m_till->setCustomer(std::nullopt); // the walk-in customer
    else
        m_till->setCustomer(*chosen);
}

QCoro::Task<> SaleScreenState::signOut(QWidget *over)
{
    QPointer<SaleScreenState> self(this);
    QString question = QStringLiteral("از حساب خارج می‌شوید؟ "
                                      "برای ورود دوباره، ایمیل و رمز لازم است.");
    if (!m_session.journal().mine().empty())
        question += QLatin1Char('\n') + keptWorkText;
    auto *dialog = new QMessageBox(
        QMessageBox::NoIcon, QStringLiteral("خروج از حساب"), question, QMessageBox::NoButton, over);
    dialog->setObjectName(QStringLiteral("sign-out-dialog"));
    dialog->addButton(QStringLiteral("انصراف"), QMessageBox::RejectRole);
    QAbstractButton *leave
        = dialog->addButton(QStringLiteral("خروج از حساب"), QMessageBox::AcceptRole);
    leave->setObjectName(QStringLiteral("sign-out-confirm"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitFinished(dialog);
    if (self && dialog->clickedButton() == leave)
        co_await m_session.signOut();
}

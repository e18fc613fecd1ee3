/*
 * Lays out the narrow till as a column: top bar, phase panel or till body, and sale bar, all
 * driven by SaleScreenState signals. Each redrawn region is a holder whose content _redraw
 * rebuilds only when a string key of what it shows differs from the one stored in m_drawn. _render
 * handles phase and offline changes and then calls _renderResults. That draws the search notice
 * and calls _renderCart, which draws the top bar, the results-or-cart area and the sale bar. The
 * cart widget is kept and updated in place.
 */
#include "compact_layout.h"
#include "compact_cart.h"

#include "api/till.h"
#include "async.h"
#include "desktop/walk_in.h"
#include "format.h"
#include "screens/sale/phase_panel.h"
#include "screens/sale/warehouse_choice.h"
#include "ui/bar_title.h"
#include "ui/bare.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/footer_bar.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/info_row.h"
#include "ui/list_group.h"
#include "ui/main_button.h"
#include "ui/notice_box.h"
#include "ui/panel.h"
#include "ui/spinner.h"
#include "ui/status_chip.h"
#include "ui/step_button.h"
#include "ui/tappable.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/zv_card.h"
#include "ui/zv_row.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Below this height (logical pixels) the sale bar keeps to one line.
constexpr int lowBelow = 560;

// Side in pixels of the search icon and spinner. It also places them and sets the text margin kept
// clear for them.
constexpr int iconSide = 20;

QScrollArea *scroller(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

// A round 44-pixel button; the radius of 22 is half its side. InstantPopup makes a button with a
// menu open it on press, and the menu arrow is hidden.
QToolButton *barButton(const QString &icon, const QString &tip, const QString &key)
{
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setIcon(icons::icon(icon, QColor::fromRgb(colors::ink)));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(44, 44);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; }"
                                         "QToolButton:hover { background: %1; }"
                                         "QToolButton::menu-indicator { image: none; }")
                              .arg(QColor::fromRgb(colors::softGrey).name()));
    return button;
}

QString stockText(const PosItem &item)
{
    // The quantity, a space and the unit, trimmed so that a missing unit leaves no trailing space.
    return (format::qty(item.stock) + QLatin1Char(' ') + item.unit.value_or(QString())).trimmed();
}

} // namespace

// The search field of the narrow till: a search icon at its start that turns into a spinner
// while the service is asked.
class CompactSearchField : public QLineEdit
{
public:
    // The icon ignores the mouse so clicks reach the line edit. The spinner stays hidden until
    // setSearching(true).
    explicit CompactSearchField(QWidget *parent)
        : QLineEdit(parent)
        , m_icon(new QLabel(this))
        , m_spinner(new Spinner(QColor::fromRgb(colors::brand), iconSide, this))
    {
        setObjectName(QStringLiteral("till-search"));
        m_icon->setPixmap(icons::pixmap(QStringLiteral("search"), QColor::fromRgb(colors::muted),
            iconSide, devicePixelRatioF()));
        m_icon->setFixedSize(iconSide, iconSide);
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner->hide();
    }
    // The spinner and the icon share one spot, so exactly one of them shows.
    void setSearching(bool searching)
    {
        m_spinner->setVisible(searching);
        m_icon->setVisible(!searching);
    }

protected:
    // Keeps the icon and spinner 14 pixels from the leading edge, vertically centred, and reserves
    // iconSide + 14 of text margin on that side. For right-to-left, width 300 and height 48: x =
    // 300 - 14 - 20 = 266, y = 14, and a right margin of 34.
    void resizeEvent(QResizeEvent *event) override
    {
        QLineEdit::resizeEvent(event);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int y = (height() - iconSide) / 2;
        const int x = rtl ? width() - 14 - iconSide : 14;
        m_icon->move(x, y);
        m_spinner->move(x, y);
        const int start = iconSide + 14;
        setTextMargins(rtl ? 0 : start, 0, rtl ? start : 0, 0);
    }

private:
    QLabel *m_icon;
    Spinner *m_spinner;
};

CompactLayout::CompactLayout(SaleScreenState &state, QWidget *over, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_over(over)
    , m_topBar(bareHolder(this))
    , m_phase(bareHolder(this))
    , m_till(new QWidget(this))
    , m_offline(
          new NoticeBox(QStringLiteral("اینترنت قطع است. قیمت کالاها را "
                                       "می‌توانید ببینید، ولی فروش ثبت "
                                       "نمی‌شود."),
              Tone::warning, QStringLiteral("wifi_off"), m_till))
    , m_search(new CompactSearchField(m_till))
    , m_scan(new QToolButton(m_till))
    , m_notice(bareHolder(m_till))
    , m_viewOnly(textLabel(QStringLiteral("نقش شما فقط اجازهٔ دیدن صندوق را دارد، "
                                          "نه ثبت فروش."),
          TextStyle::small, QColor::fromRgb(colors::muted), m_till))
    , m_rest(bareHolder(m_till))
    , m_cart(new CompactCart(state, over, m_till))
    , m_saleBar(bareHolder(this))
{
    setObjectName(QStringLiteral("compact-layout"));
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, QColor::fromRgb(colors::page));
    setPalette(page);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    column->addWidget(m_phase, 1);
    column->addWidget(m_till, 1);
    column->addWidget(m_saleBar);

    m_offline->setObjectName(offlineKey);
    m_viewOnly->setObjectName(viewOnlyKey);
    m_scan->setObjectName(scanKey);
    m_scan->setToolTip(QStringLiteral("اسکن بارکد"));
    m_scan->setIcon(icons::icon(QStringLiteral("qr_code_scanner"), Qt::white));
    m_scan->setIconSize(QSize(24, 24));
    m_scan->setFixedSize(48, 48);
    m_scan->setCursor(Qt::PointingHandCursor);
    m_scan->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; "
                       "border-radius: 12px; }"
                       "QToolButton:pressed { background: %2; }")
            .arg(QColor::fromRgb(colors::brand).name(), QColor::fromRgb(colors::darkBrand).name()));
    connect(m_scan, &QToolButton::clicked, this, [this] { spawn(m_state.openScanner(m_over)); });

    m_search->setText(m_state.searchText());
    // textEdited fires only on user edits. Text set by searchReplaced therefore does not start
    // another search.
    connect(m_search, &QLineEdit::textEdited, &m_state, &SaleScreenState::onSearch);
    // The keyboard's search action looks the text up; it never adds by itself.
    connect(m_search, &QLineEdit::returnPressed, this,
        [this] { spawn(m_state.searchNow(m_search->text())); });
    connect(&m_state, &SaleScreenState::searchReplaced, m_search, &QLineEdit::setText);

    auto *body = new QVBoxLayout(m_till);
    body->setContentsMargins(16, 12, 16, 0);
    body->setSpacing(12);
    body->addWidget(m_offline);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_scan);
    body->addLayout(searchRow);
    body->addWidget(m_notice);
    body->addWidget(m_viewOnly);
    body->addWidget(m_rest, 1);
    body->addWidget(m_cart, 1);

    // changed redraws everything. linesChanged and lineChanged hand their index to _renderCart as
    // the line to bring into view. totalsChanged redraws the cart with no line to scroll to.
    connect(&m_state, &SaleScreenState::changed, this, &CompactLayout::_render);
    connect(&m_state, &SaleScreenState::linesChanged, this, &CompactLayout::_renderCart);
    connect(&m_state, &SaleScreenState::lineChanged, this, &CompactLayout::_renderCart);
    connect(&m_state, &SaleScreenState::totalsChanged, this, [this] { _renderCart(-1); });
    connect(&m_state, &SaleScreenState::resultsChanged, this, &CompactLayout::_renderResults);
    connect(&m_state, &SaleScreenState::focusWanted, this, &CompactLayout::_focus);
    // Draws once now, so the layout is complete before any signal arrives.
    _render();
}

QLineEdit *CompactLayout::searchField() const
{
    return m_search;
}

void CompactLayout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus goes to the search field only on the first show, not each time the layout reappears.
    if (!m_shown) {
        m_shown = true;
        _focus(SaleFocus::search);
    }
}

void CompactLayout::_focus(SaleFocus focus)
{
    // Deferred to the event loop, so the field's visibility reflects the latest render before
    // focus is given. Clearing focus is unconditional.
    QTimer::singleShot(0, this, [this, focus] {
        if (focus == SaleFocus::search && m_search->isVisible())
            m_search->setFocus(Qt::OtherFocusReason);
        else if (focus == SaleFocus::away)
            m_search->clearFocus(); // the on-screen keyboard goes with it
    });
}

// Skips the build when the holder's stored key equals key; otherwise stores the key and swaps in
// the built widget. A build that returns null leaves the holder empty. A caller that clears a
// holder directly must remove its key, or the next _redraw with the old key would skip.
void CompactLayout::_redraw(
    QWidget *holder, const QString &key, const std::function<QWidget *()> &build)
{
    const auto drawn = m_drawn.constFind(holder);
    if (drawn != m_drawn.cend() && *drawn == key)
        return;
    m_drawn.insert(holder, key);
    setHeld(holder, build());
}

void CompactLayout::_render()
{
    const Till &till = m_state.till();
    const bool offline = m_state.lookOnly();
    _renderTop();

    const SalePhase phase = m_state.phase();
    // Only the ready and offline-without-setup phases show the till body. Other phases show a
    // panel keyed by the phase number and load error, so a new error message rebuilds it.
    const bool tillShown = phase == SalePhase::ready || phase == SalePhase::offlineWithoutSetup;
    m_till->setVisible(tillShown);
    if (!tillShown) {
        _redraw(m_phase,
            QStringLiteral("%1 %2").arg(int(phase)).arg(m_state.loadError().value_or(QString())),
            [this, phase] { return phasePanel(m_state, phase); });
        setHeld(m_saleBar, nullptr);
        m_drawn.remove(m_saleBar);
        return;
    }
    // Dropping the phase key means that entering a phase again later builds its panel afresh.
    setHeld(m_phase, nullptr);
    m_drawn.remove(m_phase);

    // The banner and the scan button follow offline(). The placeholder follows lookOnly(), which
    // can differ from it.
    m_offline->setVisible(m_state.offline());
    m_search->setPlaceholderText(offline
            ? QStringLiteral("برای دیدن قیمت، نام کالا را بنویسید یا بارکد بزنید")
            : QStringLiteral("نام، کد یا بارکد کالا"));
    m_scan->setVisible(!m_state.offline());
    // The view-only note shows when a setup is loaded but the state cannot sell.
    m_viewOnly->setVisible(till.setup() && !m_state.canSell());
    _renderResults();
}

void CompactLayout::_renderTop()
{
    const Till &till = m_state.till();
    // The key covers everything _topBar reads: whether the cart is empty, the lock, the warehouse
    // id and every warehouse name, joined by newlines.
    QStringList shown {QString::number(till.lines().empty()), QString::number(till.locked()),
        QString::number(till.warehouseId().value_or(-1))};
    if (till.setup())
        for (const Option &warehouse : till.setup()->warehouses)
            shown << warehouse.name;
    _redraw(m_topBar, shown.join(QLatin1Char('\n')), [this] { return _topBar(); });
}

void CompactLayout::_renderResults()
{
    const SalePhase phase = m_state.phase();
    // Outside the phases that show the till, results and cart are left alone.
    if (phase != SalePhase::ready && phase != SalePhase::offlineWithoutSetup)
        return;
    m_search->setSearching(m_state.searching());
    const std::optional<QString> &notice = m_state.notice();
    const Tone tone = m_state.noticeTone();
    // Text plus tone name, so the same text in another tone still rebuilds. The lambda reads
    // notice by reference, which holds because _redraw calls it at once.
    _redraw(m_notice, notice.value_or(QString()) + QLatin1String(toneName(tone)),
        [&notice, tone]() -> QWidget * {
            if (!notice)
                return nullptr;
            auto *box = new NoticeBox(*notice, tone, noticeIcon(tone));
            box->setObjectName(noticeKey);
            return box;
        });
    _renderCart(-1);
}

void CompactLayout::_renderCart(int touched)
{
    const SalePhase phase = m_state.phase();
    if (phase != SalePhase::ready && phase != SalePhase::offlineWithoutSetup)
        return;
    // The top bar depends on whether the cart is empty, so it is checked on every cart change.
    _renderTop();
    const Till &till = m_state.till();
    const bool offline = m_state.lookOnly();
    // The results, the lock or the empty cart are drawn from what they show; the cart itself is
    // kept and changes in place, so it keeps its scroll.
    QString results;
    // Concatenates id, price, stock and name of each result, so any change in the list rebuilds
    // the results panel.
    for (const PosItem &item : m_state.results())
        results += QStringLiteral("%1:%2:%3:%4 ")
                       .arg(item.variantId)
                       .arg(item.priceRial)
                       .arg(item.stock)
                       .arg(item.name);
    const bool showsCart
        = m_state.results().empty() && !m_state.paneLocked() && !till.lines().empty();
    // Priority: results, then the lock, then the cart (empty key, no widget), then the empty-cart
    // message. The offline flag and unit join the results key because the rows show them.
    const QString restKey = !m_state.results().empty()
        ? QStringLiteral("r %1 %2 ").arg(offline).arg(m_state.unit()) + results
        : m_state.paneLocked() ? QStringLiteral("lock")
        : showsCart            ? QString()
                               : QStringLiteral("empty");
    _redraw(m_rest, restKey,
        [this, showsCart]() -> QWidget * { return showsCart ? nullptr : _rest(); });
    m_rest->setVisible(!showsCart);
    if (showsCart)
        m_cart->render(touched);
    m_cart->setVisible(showsCart);

    const std::optional<Quote> &quote = till.quote();
    // The sale bar needs a setup, a connection, lines and permission to sell; otherwise its key is
    // empty and the holder is cleared. The key includes m_low, so crossing the height threshold
    // rebuilds the bar.
    const bool selling = till.setup() && !offline && !till.lines().empty() && m_state.canSell();
    const QString bar = QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(quote ? quote->totalRial : -1)
                            .arg(till.selling())
                            .arg(till.quoting())
                            .arg(m_state.unit())
                            .arg(m_low);
    _redraw(m_saleBar, selling ? bar : QString(),
        [this, selling] { return selling ? _saleBar() : nullptr; });
}

QWidget *CompactLayout::_topBar()
{
    const Till &till = m_state.till();
    auto *bar = new QWidget;
    bar->setFixedHeight(64);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(4);
    QString place;
    const std::optional<PosSetup> &setup = till.setup();
    // The subtitle is the name of the warehouse whose id matches the till's; it stays empty
    // without a setup or warehouse.
    if (setup && till.warehouseId())
        for (const Option &warehouse : setup->warehouses)
            if (warehouse.id == *till.warehouseId())
                place = warehouse.name;
    row->addWidget(new BarTitle(QStringLiteral("صندوق فروش"), place, false, bar), 1);

    // The warehouse menu appears only when there is more than one warehouse. The current one is
    // shown checked.
    if (setup && setup->warehouses.size() > 1) {
        QToolButton *warehouses
            = barButton(QStringLiteral("warehouse"), QStringLiteral("انبار"), warehouseKey);
        warehouses->setEnabled(!till.locked()); // the cart out for sale keeps its warehouse
        auto *menu = new QMenu(warehouses);
        for (const Option &warehouse : setup->warehouses) {
            QAction *action = menu->addAction(warehouse.name);
            action->setCheckable(true);
            action->setChecked(till.warehouseId() == warehouse.id);
            connect(action, &QAction::triggered, this,
                [this, id = warehouse.id] { spawn(warehousechoice::choose(m_state, id, m_over)); });
        }
        warehouses->setMenu(menu);
        row->addWidget(warehouses);
    }
    // The clear button appears only with lines in the cart and is disabled while the till is
    // locked.
    if (!till.lines().empty()) {
        QToolButton *clear = barButton(
            QStringLiteral("remove_shopping_cart"), QStringLiteral("خالی کردن سبد"), clearKey);
        clear->setEnabled(!till.locked());
        connect(clear, &QToolButton::clicked, this, [this] { spawn(_askClear()); });
        row->addWidget(clear);
    }
    QToolButton *signOut
        = barButton(QStringLiteral("logout"), QStringLiteral("خروج از حساب"), signOutKey);
    connect(signOut, &QToolButton::clicked, this, [this] { spawn(m_state.signOut(m_over)); });
    row->addWidget(signOut);
    return bar;
}

QCoro::Task<> CompactLayout::_askClear()
{
    // The QPointer lets the answer be ignored if the state is destroyed while the dialog waits.
    QPointer<SaleScreenState> state(&m_state);
    auto *ask = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("خالی کردن سبد"),
        QStringLiteral("همهٔ کالاهای سبد برداشته شود؟"), QMessageBox::NoButton, m_over);
    ask->setObjectName(clearDialogKey);
    ask->addButton(QStringLiteral("انصراف"), QMessageBox::RejectRole);
    QAbstractButton *yes = ask->addButton(QStringLiteral("بله"), QMessageBox::AcceptRole);
    yes->setObjectName(clearYesKey);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitFinished(ask);
    // Only the Yes button clears; cancelling or closing the dialog leaves the cart as it is.
    if (state && ask->clickedButton() == yes)
        state->clearCart();
}

QWidget *CompactLayout::_rest()
{
    // Results take precedence over the lock message, and the lock message over the empty cart.
    if (!m_state.results().empty())
        return _results();
    if (m_state.paneLocked()) {
        auto *lock = new EmptyState(QStringLiteral("lock"),
            QStringLiteral("تا وصل شدن دوباره فقط می‌توانید قیمت و "
                           "موجودی کالاها را ببینید. با وصل شدن "
                           "اینترنت، صندوق خودش آماده می‌شود."));
        lock->setObjectName(lockKey);
        return lock;
    }
    auto *empty = new EmptyState(QStringLiteral("point_of_sale"),
        QStringLiteral("سبد خالی است. کالا را جستجو یا اسکن کنید."));
    empty->setObjectName(emptyKey);
    return empty;
}

QWidget *CompactLayout::_results()
{
    const QString unit = m_state.unit();
    const bool online = !m_state.lookOnly();
    QList<QWidget *> rows;
    int position = 0;
    for (const PosItem &item : m_state.results()) {
        ZvRow::Options options;
        options.subtitle = QStringLiteral("موجودی این انبار: %1").arg(stockText(item));
        options.trailing = format::money(item.priceRial, unit);
        // Stock at zero or below adds the out-of-stock chip. Rows get a tap action only when
        // online, so offline results are for viewing only.
        if (item.stock <= 0)
            options.chip = new StatusChip(QStringLiteral("ناموجود"), Tone::danger);
        if (online)
            options.onTap = [this, item] { m_state.pick(item); };
        auto *row = new ZvRow(new IconTile(QStringLiteral("inventory_2"), Tone::brand, 40),
            item.name, std::move(options));
        // Rows are named by their position in the list, not by item id.
        row->setObjectName(resultKey + QString::number(position++));
        rows << row;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->addWidget(new ListGroup(rows));
    column->addStretch(1);
    QScrollArea *area = scroller(content);
    area->setObjectName(resultsKey);
    return area;
}

void CompactLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the height crosses 560; other resizes leave the sale bar as it is.
    const bool low = height() < lowBelow;
    if (low == m_low)
        return;
    m_low = low;
    _renderCart(-1);
}

QWidget *CompactLayout::_saleBar()
{
    const Till &till = m_state.till();
    const QString unit = m_state.unit();
    auto *content = new QWidget;
    // On a short window the total sits beside the button: stacked, the bar took a third of it.
    auto *column
        = new QBoxLayout(m_low ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_low ? 16 : 8);
    const std::optional<Quote> &quote = till.quote();
    QString label = QStringLiteral("ثبت فروش");
    // While a sale is being recorded the label says so; otherwise, when there is a quote, the
    // total is appended to it.
    if (till.selling())
        label = QStringLiteral("در حال ثبت…");
    else if (quote)
        label += QStringLiteral(" · ") + format::money(quote->totalRial, unit);
    if (quote)
        column->addWidget(
            new InfoRow(QStringLiteral("مبلغ قابل پرداخت"), format::money(quote->totalRial, unit)),
            1);
    // While a sale or a quote is in flight the button gets an empty action, so pressing it does
    // nothing.
    const bool enabled = !till.selling() && !till.quoting();
    column->addWidget(new MainButton(label,
                          enabled ? std::function<void()>([this] { spawn(m_state.sell(m_over)); })
                                  : std::function<void()>(),
                          QColor::fromRgb(colors::brand), sellKey, content),
        m_low ? 2 : 0);
    auto *bar = new FooterBar(content);
    bar->setObjectName(saleBarKey);
    return bar;
}

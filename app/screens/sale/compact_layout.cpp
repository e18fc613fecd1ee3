#include "compact_layout.h"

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

qint64 lineTotal(const CartLine &line)
{
    return format::clampedRound(double(line.item.priceRial) * line.qty);
}

QString stockText(const PosItem &item)
{
    return (format::qty(item.stock) + QLatin1Char(' ') + item.unit.value_or(QString())).trimmed();
}

// A choice chip: brand-filled with white bold text when chosen, outlined otherwise.
class Chip : public Tappable
{
public:
    Chip(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent)
        : Tappable(std::move(onTap), parent)
        , m_selected(selected)
    {
        setText(label);
        setCheckable(true);
        setChecked(selected);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        QLabel *shown = textLabel(label, selected ? TextStyle::strongBody : TextStyle::body,
            QColor::fromRgb(selected ? colors::white : colors::muted), this);
        shown->setFont(textFont(13, selected ? 700 : 400));
        shown->setWordWrap(false);
        shown->setAlignment(Qt::AlignCenter);
        shown->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(shown);
    }
    QSize sizeHint() const override { return {layout()->sizeHint().width(), 36}; }

protected:
    Look look() const override
    {
        if (m_selected)
            return {QColor::fromRgb(colors::brand), QColor::fromRgb(colors::brand), 18};
        return {Qt::white, QColor::fromRgb(colors::line), 18};
    }

private:
    bool m_selected;
};

// Chips side by side, as many to a row as the column's width allows at the phone's size.
QWidget *chipRows(const QList<QWidget *> &chips)
{
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    constexpr int perRow = 3;
    for (int i = 0; i < chips.size(); ++i)
        grid->addWidget(chips[i], i / perRow, i % perRow);
    return box;
}

} // namespace

// The search field of the narrow till: a search icon at its start that turns into a spinner
// while the service is asked.
class CompactSearchField : public QLineEdit
{
public:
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
    void setSearching(bool searching)
    {
        m_spinner->setVisible(searching);
        m_icon->setVisible(!searching);
    }

protected:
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

    connect(&m_state, &SaleScreenState::changed, this, &CompactLayout::_render);
    connect(&m_state, &SaleScreenState::linesChanged, this, &CompactLayout::_renderCart);
    connect(&m_state, &SaleScreenState::lineChanged, this, &CompactLayout::_renderCart);
    connect(&m_state, &SaleScreenState::totalsChanged, this, [this] { _renderCart(-1); });
    connect(&m_state, &SaleScreenState::resultsChanged, this, &CompactLayout::_renderResults);
    connect(&m_state, &SaleScreenState::focusWanted, this, &CompactLayout::_focus);
    _render();
}

QLineEdit *CompactLayout::searchField() const
{
    return m_search;
}

void CompactLayout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        _focus(SaleFocus::search);
    }
}

void CompactLayout::_focus(SaleFocus focus)
{
    QTimer::singleShot(0, this, [this, focus] {
        if (focus == SaleFocus::search && m_search->isVisible())
            m_search->setFocus(Qt::OtherFocusReason);
        else if (focus == SaleFocus::away)
            m_search->clearFocus(); // the on-screen keyboard goes with it
    });
}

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
    setHeld(m_phase, nullptr);
    m_drawn.remove(m_phase);

    m_offline->setVisible(m_state.offline());
    m_search->setPlaceholderText(offline
            ? QStringLiteral("برای دیدن قیمت، نام کالا را بنویسید یا بارکد بزنید")
            : QStringLiteral("نام، کد یا بارکد کالا"));
    m_scan->setVisible(!m_state.offline());
    m_viewOnly->setVisible(till.setup() && !m_state.canSell());
    _renderResults();
}

void CompactLayout::_renderTop()
{
    const Till &till = m_state.till();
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
    if (phase != SalePhase::ready && phase != SalePhase::offlineWithoutSetup)
        return;
    m_search->setSearching(m_state.searching());
    const std::optional<QString> &notice = m_state.notice();
    const Tone tone = m_state.noticeTone();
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
    _renderTop();
    const Till &till = m_state.till();
    const bool offline = m_state.lookOnly();
    // The cart is drawn from what it shows: its lines, the choices and the quote.
    QStringList cart {QString::number(offline), m_state.unit(), QString::number(m_state.canSell()),
        QString::number(bool(till.setup())), QString::number(m_state.tillRevision())};
    QString results;
    for (const PosItem &item : m_state.results())
        results += QStringLiteral("%1:%2:%3:%4 ")
                       .arg(item.variantId)
                       .arg(item.priceRial)
                       .arg(item.stock)
                       .arg(item.name);
    // A list drawn again keeps its place, and the line just added or changed comes into view.
    auto *before = m_rest->findChild<QScrollArea *>(cartKey);
    const int scrolled = before ? before->verticalScrollBar()->value() : 0;
    const bool showsCart = m_state.results().empty();
    const QString restKey = showsCart
        ? cart.join(QLatin1Char(' '))
        : QStringLiteral("r %1 %2 ").arg(offline).arg(m_state.unit()) + results;
    const bool redrawn = m_drawn.value(m_rest) != restKey;
    _redraw(m_rest, restKey, [this] { return _rest(); });
    if (redrawn && showsCart) {
        if (auto *area = m_rest->findChild<QScrollArea *>(cartKey)) {
            QPointer<QScrollArea> kept(area);
            QTimer::singleShot(0, area, [kept, scrolled, touched] {
                if (!kept)
                    return;
                kept->verticalScrollBar()->setValue(scrolled);
                if (touched >= 0)
                    if (QWidget *line
                        = kept->findChild<QWidget *>(lineKey + QString::number(touched)))
                        kept->ensureWidgetVisible(line, 0, 12);
            });
        }
    }

    const std::optional<Quote> &quote = till.quote();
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
    if (setup && till.warehouseId())
        for (const Option &warehouse : setup->warehouses)
            if (warehouse.id == *till.warehouseId())
                place = warehouse.name;
    row->addWidget(new BarTitle(QStringLiteral("صندوق فروش"), place, false, bar), 1);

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
    QPointer<SaleScreenState> state(&m_state);
    auto *ask = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("خالی کردن سبد"),
        QStringLiteral("همهٔ کالاهای سبد برداشته شود؟"), QMessageBox::NoButton, m_over);
    ask->setObjectName(clearDialogKey);
    ask->addButton(QStringLiteral("انصراف"), QMessageBox::RejectRole);
    QAbstractButton *yes = ask->addButton(QStringLiteral("بله"), QMessageBox::AcceptRole);
    yes->setObjectName(clearYesKey);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitFinished(ask);
    if (state && ask->clickedButton() == yes)
        state->clearCart();
}

QWidget *CompactLayout::_rest()
{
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
    return _cart();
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
        if (item.stock <= 0)
            options.chip = new StatusChip(QStringLiteral("ناموجود"), Tone::danger);
        if (online)
            options.onTap = [this, item] { m_state.pick(item); };
        auto *row = new ZvRow(new IconTile(QStringLiteral("inventory_2"), Tone::brand, 40),
            item.name, std::move(options));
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

QWidget *CompactLayout::_cart()
{
    const Till &till = m_state.till();
    if (till.lines().empty()) {
        auto *empty = new EmptyState(QStringLiteral("point_of_sale"),
            QStringLiteral("سبد خالی است. کالا را جستجو یا اسکن کنید."));
        empty->setObjectName(emptyKey);
        return empty;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);
    QLabel *count = textLabel(
        QStringLiteral("%1 اقلام").arg(format::groupDigits(qint64(till.lines().size()))),
        TextStyle::subtitle);
    count->setObjectName(countKey);
    column->addWidget(count);
    int position = 0;
    for (const CartLine &line : till.lines())
        column->addWidget(_line(line, lineKey + QString::number(position++), !till.locked()));
    // While a sale is out, its lines stay as sent; goods scanned meanwhile wait below them.
    if (!till.waiting().empty()) {
        column->addWidget(textLabel(QStringLiteral("منتظر جواب فروش قبلی؛ بعد از آن در سبد بعدی"),
            TextStyle::caption, strongColor(Tone::warning)));
        position = 0;
        for (const CartLine &line : till.waiting())
            column->addWidget(_line(
                line, QStringLiteral("compact-waiting-") + QString::number(position++), true));
    }
    if (m_state.canSell())
        column->addWidget(_options());
    if (till.quote())
        column->addWidget(_totals());
    column->addStretch(1);
    QScrollArea *area = scroller(content);
    area->setObjectName(cartKey);
    return area;
}

QWidget *CompactLayout::_line(const CartLine &line, const QString &key, bool editable)
{
    const QString unit = m_state.unit();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = textLabel(line.item.name, TextStyle::strongBody, std::nullopt, content);
    name->setObjectName(key + QStringLiteral("-name"));
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4); // two lines at most
    texts->addWidget(name);
    texts->addWidget(
        textLabel(QStringLiteral("هر عدد %1").arg(format::money(line.item.priceRial, unit)),
            TextStyle::small, std::nullopt, content));
    QLabel *total = textLabel(
        format::money(lineTotal(line), unit), TextStyle::strongBody, std::nullopt, content);
    total->setObjectName(key + QStringLiteral("-total"));
    texts->addWidget(total);
    row->addLayout(texts, 1);

    std::function<void()> add, remove;
    if (editable) {
        add = [this, line] { m_state.step(line, +1); };
        remove = [this, line] { m_state.step(line, -1); };
    }
    auto *plus = new _StepButton(QStringLiteral("add"), add, true, content);
    plus->setObjectName(key + QStringLiteral("-add"));
    row->addWidget(plus, 0, Qt::AlignVCenter);
    auto *qty = new QPushButton(format::qty(line.qty), content);
    qty->setObjectName(key + QStringLiteral("-qty"));
    qty->setProperty("zvButton", buttonLook::text);
    qty->setProperty("zvSize", "compact");
    qty->setFixedWidth(48);
    qty->setEnabled(editable);
    connect(
        qty, &QPushButton::clicked, this, [this, line] { spawn(m_state.editQty(line, m_over)); });
    row->addWidget(qty, 0, Qt::AlignVCenter);
    auto *minus
        = new _StepButton(line.qty <= 1 ? QStringLiteral("delete") : QStringLiteral("remove"),
            remove, false, content);
    minus->setObjectName(key + QStringLiteral("-remove"));
    row->addWidget(minus, 0, Qt::AlignVCenter);

    auto *card = new ZvCard(content, 14);
    card->setObjectName(key);
    return card;
}

QWidget *CompactLayout::_options()
{
    const Till &till = m_state.till();
    const PosSetup &setup = *till.setup();
    // The cart that is out for sale keeps its choices.
    const bool open = !till.locked();
    const auto tap = [open](std::function<void()> action) {
        return open ? std::move(action) : std::function<void()>();
    };
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(0);

    QList<QWidget *> rows;
    ZvRow::Options customer;
    customer.subtitle = QStringLiteral("مشتری");
    customer.onTap = tap([this] { spawn(m_state.chooseCustomer(m_over)); });
    auto *customerRow = new ZvRow(new IconTile(QStringLiteral("person"), Tone::brand, 40),
        till.customer() ? format::faDigits(till.customer()->name) : walkInName(till.setup()),
        std::move(customer));
    customerRow->setObjectName(customerKey);
    rows << customerRow;
    if (setup.discountAllowed) {
        ZvRow::Options discount;
        discount.trailing = QStringLiteral("—");
        if (const std::optional<double> percent = till.discountPercent())
            discount.trailing = format::faDigits(QString::number(*percent)) + QStringLiteral("٪");
        else if (till.discountRial() >= 1)
            discount.trailing = format::money(till.discountRial(), m_state.unit());
        discount.onTap = tap([this] { spawn(m_state.editDiscount(m_over)); });
        auto *discountRow = new ZvRow(new IconTile(QStringLiteral("local_offer"), Tone::brand, 40),
            QStringLiteral("تخفیف"), std::move(discount));
        discountRow->setObjectName(discountKey);
        rows << discountRow;
    }
    column->addWidget(new ListGroup(rows));

    if (!setup.sellers.empty()) {
        QList<QWidget *> chips;
        for (const Option &seller : setup.sellers) {
            auto *chip = new Chip(seller.name, till.sellerId() == seller.id,
                tap([this, id = seller.id] { m_state.chooseSeller(id); }), nullptr);
            chip->setObjectName(sellerKey + QString::number(seller.id));
            chips << chip;
        }
        column->addWidget(new Panel(chipRows(chips), setup.sellerLabel));
    }

    QList<QWidget *> chips;
    for (const PayMethod &method : m_state.methods()) {
        auto *chip = new Chip(method.label, till.method() == method.key,
            tap([this, key = method.key] { m_state.setMethod(key); }), nullptr);
        chip->setObjectName(methodKey + method.key);
        chips << chip;
    }
    auto *methods = new QWidget;
    auto *methodColumn = new QVBoxLayout(methods);
    methodColumn->setContentsMargins(0, 0, 0, 0);
    methodColumn->setSpacing(12);
    methodColumn->addWidget(chipRows(chips));
    if (QWidget *destination = _destination())
        methodColumn->addWidget(destination);
    column->addWidget(new Panel(methods, QStringLiteral("روش دریافت")));
    return box;
}

QWidget *CompactLayout::_destination()
{
    const Till &till = m_state.till();
    const PosSetup &setup = *till.setup();
    const QString &method = till.method();
    const std::vector<Option> *targets = nullptr;
    std::optional<qint64> chosen;
    QString label;
    if (method == QLatin1String("cash")) {
        targets = &setup.cashAccounts;
        chosen = till.cashAccountId();
        label = QStringLiteral("صندوق");
    } else if (method == QLatin1String("card") || method == QLatin1String("bank_transfer")) {
        targets = &setup.bankAccounts;
        chosen = till.bankAccountId();
        label = QStringLiteral("حساب بانکی");
    } else if (method == QLatin1String("pos")) {
        targets = &setup.terminals;
        chosen = till.terminalId();
        label = QStringLiteral("کارت‌خوان");
    }
    if (!targets || targets->empty())
        return nullptr;
    if (targets->size() == 1) {
        auto *row = new InfoRow(label, targets->front().name);
        row->setObjectName(destinationKey);
        return row;
    }
    auto *box = new QWidget;
    box->setObjectName(destinationKey);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(textLabel(label, TextStyle::label));
    auto *choice = new QComboBox(box);
    choice->setObjectName(destinationKey + QStringLiteral("-choice"));
    choice->setPlaceholderText(QStringLiteral("انتخاب کنید"));
    for (const Option &target : *targets)
        choice->addItem(target.name, target.id);
    choice->setCurrentIndex(chosen ? choice->findData(*chosen) : -1);
    choice->setEnabled(!till.locked());
    connect(choice, &QComboBox::activated, this, [this, choice](int index) {
        m_state.chooseDestination(choice->itemData(index).toLongLong());
    });
    column->addWidget(choice);
    return box;
}

QWidget *CompactLayout::_totals()
{
    const Quote &quote = *m_state.till().quote();
    const QString unit = m_state.unit();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new InfoRow(QStringLiteral("جمع کالاها"), format::money(quote.subtotalRial, unit)));
    if (quote.extraRial >= 1)
        column->addWidget(new InfoRow(QStringLiteral("تخفیف"),
            format::money(-quote.extraRial, unit), QColor::fromRgb(colors::danger)));
    if (quote.vatRial > 0)
        column->addWidget(new InfoRow(
            QStringLiteral("مالیات بر ارزش افزوده"), format::money(quote.vatRial, unit)));
    auto *rule = new QFrame(box);
    rule->setFixedHeight(1);
    rule->setStyleSheet(
        QStringLiteral("background: %1;").arg(QColor::fromRgb(colors::softGrey).name()));
    column->addSpacing(6);
    column->addWidget(rule);
    column->addSpacing(6);
    auto *total = new InfoRow(QStringLiteral("مبلغ قابل پرداخت"),
        format::money(quote.totalRial, unit), std::nullopt, true);
    total->valueLabel()->setObjectName(totalsKey + QStringLiteral("-total"));
    column->addWidget(total);
    auto *panel = new Panel(box);
    panel->setObjectName(totalsKey);
    return panel;
}

void CompactLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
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
    if (till.selling())
        label = QStringLiteral("در حال ثبت…");
    else if (quote)
        label += QStringLiteral(" · ") + format::money(quote->totalRial, unit);
    if (quote)
        column->addWidget(
            new InfoRow(QStringLiteral("مبلغ قابل پرداخت"), format::money(quote->totalRial, unit)),
            1);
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

/*
 * The desktop till: a side rail, then a column of search bar, page bar, offline banner, a stacked
 * body and a status bar, all drawn from the shared SaleScreenState. The coarse changed signal runs
 * _render; the finer signals for lines, totals and results only update the receipt pane, the
 * search bar or the goods area. _redraw stores a key per holder, built from everything that holder
 * shows, and rebuilds the part only when that key differs. The held, report, outbox and settings
 * sections are built on first visit and kept, while the invoice list is thrown away whenever
 * another section is shown. Function keys and Escape are bound once, per window, to the state's
 * actions.
 */
#include "desktop_layout.h"
#include "screens/sale/drawer_actions.h"

#include "api/catalogue.h"
#include "api/session.h"
#include "api/till.h"
#include "async.h"
#include "desktop/parts/desk_page_bar.h"
#include "desktop/parts/desk_rail.h"
#include "desktop/parts/desk_status_bar.h"
#include "desktop/parts/desk_who.h"
#include "desktop/printing.h"
#include "desktop/receipt.h"
#include "desktop/sections/held_section.h"
#include "desktop/sections/invoices_section.h"
#include "desktop/sections/outbox_section.h"
#include "desktop/sections/report_section.h"
#include "desktop/sections/settings_section.h"
#include "format.h"
#include "goods_area.h"
#include "icon_label.h"
#include "platform/clock.h"
#include "receipt_pane.h"
#include "sale_status_bar.h"
#include "screens/invoice_screen.h"
#include "screens/sale/phase_panel.h"
#include "search_bar.h"
#include "ui/bare.h"
#include "ui/colors.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/spinner.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The pale amber band shown while offline.
class Band : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // A soft warning fill, then a one-pixel line along the bottom edge in the strong warning
    // colour made lighter, which divides the band from the body below.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), softColor(Tone::warning));
        painter.fillRect(
            QRect(0, height() - 1, width(), 1), strongColor(Tone::warning).lighter(170));
    }
};

} // namespace

// Counts calendar days, not elapsed time. Saved at 23:50 and now 00:10 the next day gives days 1,
// so it reads as yesterday even though twenty minutes passed. A save dated later than now also
// gives days <= 0 and is shown as today with its clock time.
QString savedWhen(const QDateTime &savedAt, const QDateTime &now)
{
    const qint64 days = savedAt.date().daysTo(now.date());
    if (days <= 0)
        return QStringLiteral("امروز، ساعت %1").arg(format::clock(savedAt.time()));
    if (days == 1)
        return QStringLiteral("دیروز");
    return QStringLiteral("%1 روز پیش").arg(format::faDigits(days));
}

// The rail, page bar, banner, phase and status holders start empty; their children are set later
// by _render through _redraw or setHeld.
DesktopLayout::DesktopLayout(SaleScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_keysFocus(new QWidget(this))
    , m_rail(bareHolder(this))
    , m_pageBar(bareHolder(this))
    , m_banner(bareHolder(this))
    , m_phase(bareHolder(this))
    , m_status(bareHolder(this))
    , m_searchBar(new SaleSearchBar(state, this, this))
    , m_goods(new GoodsArea(state, this))
    , m_pane(new ReceiptPane(state, this, this))
    , m_till(new QWidget(this))
    , m_body(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("desktop-layout"));
    // autoFillBackground makes Qt paint the Window colour of the palette, so the page colour set
    // below fills the whole layout.
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, QColor::fromRgb(colors::page));
    setPalette(page);
    m_keysFocus->setObjectName(QStringLiteral("keys-focus"));
    m_keysFocus->setFocusPolicy(Qt::NoFocus); // never reached by Tab
    // A one-pixel widget in the corner gives focus somewhere to go that is no input field, while
    // Tab never lands on it.
    m_keysFocus->setGeometry(0, 0, 1, 1);

    auto *frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(m_rail);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(m_searchBar);
    column->addWidget(m_pageBar);
    column->addWidget(m_banner);
    auto *margin = new QVBoxLayout;
    margin->setContentsMargins(16, 16, 16, 16);
    margin->addWidget(m_body);
    // The stretch of 1 gives the body all height left over after the bars.
    column->addLayout(margin, 1);
    column->addWidget(m_status);
    frame->addLayout(column, 1);

    auto *till = new QHBoxLayout(m_till);
    till->setContentsMargins(0, 0, 0, 0);
    till->setSpacing(16);
    till->addWidget(m_goods, 1);
    // The pane gets no stretch, so every extra width goes to the goods area.
    till->addWidget(m_pane);
    // The till and phase panel are the only pages added up front; the other sections are added to
    // the stack when first built.
    m_body->addWidget(m_till);
    m_body->addWidget(m_phase);

    _bindKeys();
    // Full redraw for any change; the cheaper connections below cover the frequent partial ones.
    connect(&m_state, &SaleScreenState::changed, this, &DesktopLayout::_render);
    // A scan touches the cart and the search alone: only their parts are drawn again.
    connect(&m_state, &SaleScreenState::linesChanged, m_pane, &ReceiptPane::renderLines);
    connect(&m_state, &SaleScreenState::lineChanged, m_pane, &ReceiptPane::renderLine);
    connect(&m_state, &SaleScreenState::totalsChanged, this, [this] {
        m_pane->renderTotals();
        m_searchBar->refresh();
    });
    // The goods area is only redrawn while it is on screen; true means price look-up mode.
    connect(&m_state, &SaleScreenState::resultsChanged, this, [this] {
        m_searchBar->field()->setSearching(m_state.searching());
        const TillSection section = m_state.section();
        if (section == TillSection::sale || section == TillSection::price)
            m_goods->render(section == TillSection::price);
    });
    connect(&m_state, &SaleScreenState::focusWanted, this, &DesktopLayout::_focus);
    // Draws once straight away so the layout is complete before the state first changes.
    _render();
}

void DesktopLayout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show moves focus to the search; later shows keep whatever focus was left.
    if (!m_shown) {
        m_shown = true;
        _focus(SaleFocus::search);
    }
}

void DesktopLayout::_focus(SaleFocus focus)
{
    // After the next frame, once the section it belongs to is on screen.
    QTimer::singleShot(0, this, [this, focus] {
        if (focus == SaleFocus::search && m_searchBar->isVisible())
            m_searchBar->field()->setFocus(Qt::OtherFocusReason);
        else if (focus == SaleFocus::away && focusWidget())
            focusWidget()->clearFocus();
        else
            m_keysFocus->setFocus(Qt::OtherFocusReason);
    });
}

void DesktopLayout::_bindKeys()
{
    // WindowShortcut lets the keys fire whichever child of the window has focus.
    const auto bind = [this](Qt::Key key, std::function<void()> action) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    // Inside sale or price look-up it only moves focus to the search; from any other section it
    // first returns to the sale.
    bind(Qt::Key_F2, [this] {
        const TillSection section = m_state.section();
        if (section == TillSection::sale || section == TillSection::price)
            _focus(SaleFocus::search);
        else
            m_state.go(TillSection::sale);
    });
    // A discount needs a sale screen, a setup that allows it, at least one line and an unlocked
    // till.
    bind(Qt::Key_F4, [this] {
        if (m_state.onSale() && m_state.till().setup()->discountAllowed
            && !m_state.till().lines().empty() && !m_state.till().locked())
            spawn(m_state.editDiscount(this));
    });
    bind(Qt::Key_F5, [this] {
        if (m_state.offline())
            spawn(m_state.knock());
    });
    bind(Qt::Key_F6, [this] {
        if (m_state.onSale() && !m_state.till().locked())
            spawn(m_state.chooseCustomer(this));
    });
    bind(Qt::Key_F8, [this] {
        if (m_state.onSale() && !m_state.till().locked())
            m_state.hold();
    });
    // F9 checks only that the sale is shown; unlike F6 and F8 it does not check the lock here.
    bind(Qt::Key_F9, [this] {
        if (m_state.onSale())
            spawn(m_state.sell(this));
    });
    // Does nothing on the sale itself.
    bind(Qt::Key_Escape, [this] {
        if (m_state.section() != TillSection::sale)
            m_state.go(TillSection::sale);
    });
    drawer::bindKeys(this, m_state);
}

// Each key below lists exactly the values its builder reads, so a part is rebuilt only when one of
// them changes.
void DesktopLayout::_render()
{
    const TillSection section = m_state.section();
    const bool lookUp = section == TillSection::price;
    const bool searchTop = section == TillSection::sale || lookUp;

    const std::optional<Profile> &profile = m_state.session().profile();
    // The key is section, held count and invoice permission, for example "0 2 1"; the same three
    // values feed _rail.
    _redraw(m_rail,
        QStringLiteral("%1 %2 %3")
            .arg(int(section))
            .arg(m_state.till().held().size())
            .arg(profile && profile->can(QStringLiteral("sales_invoices.view"))),
        [this] { return _rail(); });
    m_searchBar->setVisible(searchTop);
    if (searchTop)
        m_searchBar->render(lookUp);
    // Both are built again only when what they show has changed: while an outbox is posted
    // the state changes with every answer.
    const Catalogue &list = m_state.catalogue();
    // Part of the banner key, so while offline the banner is rebuilt on a render whose clock text
    // differs, keeping the last-update wording current.
    const QString now = format::clock(Clock::current().now().time());
    // On the sale and price sections the builder returns nothing, so the page bar is empty there
    // and the search bar takes its place.
    _redraw(m_pageBar,
        QStringList {QString::number(int(section)), QString::number(searchTop),
            QString::number(m_state.offline()),
            QString::number(m_state.till().warehouseId().value_or(-1)),
            profile ? profile->name : QString(), format::clock(m_state.shift().openedAt().time())}
            .join(QLatin1Char(' ')),
        [this, searchTop]() -> QWidget * { return searchTop ? nullptr : _pageBar(); });
    _redraw(m_banner,
        QStringList {QString::number(m_state.offline()), QString::number(m_state.sellsOffline()),
            QString::number(m_state.outboxCount()), m_state.outboxFull().value_or(QString()),
            QString::number(list.isEmpty()),
            list.savedAt() ? list.savedAt()->toString(Qt::ISODate) : QString(), now}
            .join(QLatin1Char(' ')),
        [this]() -> QWidget * { return m_state.offline() ? _banner() : nullptr; });

    // Leaving the invoice list forgets its rows, selection and search.
    if (m_invoices && section != TillSection::invoices) {
        m_body->removeWidget(m_invoices);
        m_invoices->hide();
        m_invoices->deleteLater();
        m_invoices = nullptr;
    }
    const SalePhase phase = m_state.phase();
    // Price look-up always shows the till; the sale shows it only when ready or offline without
    // setup, and otherwise shows the phase panel for that phase.
    const bool tillShown = lookUp
        || (section == TillSection::sale
            && (phase == SalePhase::ready || phase == SalePhase::offlineWithoutSetup));
    if (tillShown) {
        m_goods->render(lookUp);
        // Look-up shows the goods alone, with no receipt pane.
        m_pane->setVisible(!lookUp);
        if (!lookUp)
            m_pane->render();
        m_body->setCurrentWidget(m_till);
    } else if (section == TillSection::sale) {
        // The phase panel skips _redraw and is built anew on every render.
        setHeld(m_phase, phasePanel(m_state, phase));
        m_body->setCurrentWidget(m_phase);
    } else if (section == TillSection::held) {
        // Built once; resuming a held cart hands it back to the state.
        if (!m_held) {
            m_held = new HeldSection(
                m_state.till(), m_state.unit(),
                [this](const HeldCart &cart) { m_state.resume(cart); }, m_body);
            m_body->addWidget(m_held);
        }
        m_body->setCurrentWidget(m_held);
    } else if (section == TillSection::report) {
        m_body->setCurrentWidget(_report());
    } else if (section == TillSection::outbox) {
        m_body->setCurrentWidget(_outbox());
    } else if (section == TillSection::settings) {
        SettingsSection *settings = _settings();
        // Refreshing the list needs a connection and a chosen warehouse; otherwise an empty
        // Refresh is set. This runs on every render, so it follows the offline state.
        const bool canSync = !m_state.offline() && m_state.till().warehouseId().has_value();
        settings->setRefresh(canSync
                ? SettingsSection::Refresh([this] { return m_state.syncList(true); })
                : SettingsSection::Refresh());
        settings->setNotOffered(m_state.notOffered());
        m_body->setCurrentWidget(settings);
    } else {
        m_body->setCurrentWidget(_invoices());
    }
    const Catalogue &catalogue = m_state.catalogue();
    const ShiftLog &shift = m_state.shift();
    // The status bar key covers sync, catalogue, shift, outbox and permission values, so an answer
    // that changes none of them leaves the bar alone.
    _redraw(m_status,
        QStringList {QString::number(int(section)), QString::number(m_state.offline()),
            QString::number(m_state.syncFailed()), QString::number(catalogue.length()),
            QString::number(catalogue.fetched().value_or(-1)),
            catalogue.savedAt() ? format::clock(catalogue.savedAt()->time()) : QString(),
            QString::number(catalogue.wholeAt().has_value()), QString::number(shift.sales().size()),
            QString::number(shift.total()), m_state.unit(), QString::number(m_state.canSell()),
            QString::number(m_state.till().setup() && m_state.till().setup()->discountAllowed),
            QString::number(m_state.outboxCount()), QString::number(m_state.refusedCount()),
            QString::number(m_state.lookOnly())}
            .join(QLatin1Char(' ')),
        [this] { return saleStatusBar(m_state, this); });
}

// A holder with no stored key is always built. The key is stored before build runs, and an equal
// key returns without building.
void DesktopLayout::_redraw(
    QWidget *holder, const QString &key, const std::function<QWidget *()> &build)
{
    const auto drawn = m_drawn.constFind(holder);
    if (drawn != m_drawn.cend() && *drawn == key)
        return;
    m_drawn.insert(holder, key);
    setHeld(holder, build());
}

QWidget *DesktopLayout::_rail()
{
    const std::optional<Profile> &profile = m_state.session().profile();
    return new DeskRail(
        m_state.section(), [this](TillSection section) { m_state.go(section); },
        [this] { spawn(m_state.signOut(this)); }, int(m_state.till().held().size()),
        profile && profile->can(QStringLiteral("sales_invoices.view")));
}

// The default case covers settings and any other section not listed.
QWidget *DesktopLayout::_pageBar()
{
    QString title, subtitle;
    switch (m_state.section()) {
    case TillSection::invoices:
        title = QStringLiteral("فاکتورهای فروش");
        subtitle = QStringLiteral("تازه‌ترین‌ها بالا");
        break;
    case TillSection::held:
        title = QStringLiteral("فاکتورهای منتظر");
        subtitle = QStringLiteral(
            "سبدهایی که برای مشتری بعدی کنار گذاشته‌اید");
        break;
    case TillSection::outbox:
        title = QStringLiteral("فروش‌های بدون اینترنت");
        subtitle = QStringLiteral("روی همین کامپیوتر، تا ثبت شدن");
        break;
    case TillSection::report:
        title = QStringLiteral("گزارش نوبت");
        subtitle
            = QStringLiteral("از %1 تا الان").arg(format::clock(m_state.shift().openedAt().time()));
        break;
    default:
        title = QStringLiteral("تنظیمات صندوق");
        subtitle = QStringLiteral("فقط برای همین کامپیوتر");
        break;
    }
    std::optional<QString> name;
    if (const std::optional<Profile> &profile = m_state.session().profile())
        name = profile->name;
    std::optional<QString> place;
    const Till &till = m_state.till();
    // The warehouse name is looked up by id in the setup list; with no match the place stays
    // empty.
    if (till.setup() && till.warehouseId()) {
        for (const Option &warehouse : till.setup()->warehouses)
            if (warehouse.id == *till.warehouseId())
                place = warehouse.name;
    }
    return new DeskPageBar(title, subtitle, {}, {new DeskWho(name, place, m_state.offline())});
}

QWidget *DesktopLayout::_banner()
{
    auto *band = new Band;
    band->setObjectName(bannerKey);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(10);
    const QColor amber = strongColor(Tone::warning);
    row->addWidget(iconLabel(QStringLiteral("warning"), amber, 22, band));
    // clang-format off
    QString said = QStringLiteral("اینترنت قطع است. قیمت کالاها را می‌توانید ببینید، ولی فروش ثبت نمی‌شود.");
    // The default text says prices are only viewable. Selling offline replaces it with the pending
    // count; otherwise, with offline sales turned on and a full outbox, the state's own message is
    // shown.
    if (m_state.sellsOffline())
        said = QStringLiteral("اینترنت قطع است. فروش ادامه دارد؛ %1 فروش منتظر ارسال است.").arg(format::faDigits(m_state.outboxCount()));
    else if (m_state.prefs().offlineSales() && m_state.outboxFull())
        said = *m_state.outboxFull();
    // clang-format on
    auto *text = textLabel(said, TextStyle::strongBody, amber, band);
    text->setObjectName(bannerKey + QStringLiteral("-text"));
    text->setWordWrap(false);
    row->addWidget(text);
    const Catalogue &catalogue = m_state.catalogue();
    // The last-update line appears only when the catalogue has a save time and is not empty.
    if (catalogue.savedAt() && !catalogue.isEmpty()) {
        auto *when
            = textLabel(QStringLiteral("آخرین به‌روزرسانی قیمت‌ها: %1")
                            .arg(savedWhen(*catalogue.savedAt(), Clock::current().now())),
                TextStyle::small, amber, band);
        when->setObjectName(QStringLiteral("offline-banner-when"));
        when->setWordWrap(false);
        row->addWidget(when);
    }
    row->addStretch(1);
    // The outbox button appears only when sales are waiting.
    if (m_state.outboxCount() > 0) {
        auto *outbox
            = new QPushButton(QStringLiteral("فروش‌های بدون اینترنت"), band);
        outbox->setObjectName(QStringLiteral("offline-banner-outbox"));
        outbox->setProperty("zvButton", buttonLook::text);
        outbox->setProperty("zvTone", toneName(Tone::warning));
        outbox->setProperty("zvSize", "compact");
        // NoFocus keeps a click on these buttons from pulling focus off the search field.
        outbox->setFocusPolicy(Qt::NoFocus);
        connect(outbox, &QPushButton::clicked, this, [this] { m_state.go(TillSection::outbox); });
        row->addWidget(outbox);
    }
    auto *retry = new QPushButton(QStringLiteral("تلاش دوباره"), band);
    retry->setObjectName(QStringLiteral("offline-banner-retry"));
    retry->setProperty("zvButton", buttonLook::text);
    retry->setProperty("zvTone", toneName(Tone::warning));
    retry->setProperty("zvSize", "compact");
    retry->setFocusPolicy(Qt::NoFocus);
    connect(retry, &QPushButton::clicked, this, [this] { spawn(m_state.knock()); });
    row->addWidget(retry);
    return band;
}

// Built on first request; the open callback shows one invoice, and pay says whether to open it for
// payment.
InvoicesSection *DesktopLayout::_invoices()
{
    if (m_invoices)
        return m_invoices;
    Session &session = m_state.session();
    const auto open = [&session, this](qint64 id, bool pay) {
        return InvoiceScreen::show(session, id, this, m_state.cashHook(), pay);
    };
    m_invoices = new InvoicesSection(session, m_state.prefs(), m_state.unit(), open, m_body);
    m_body->addWidget(m_invoices);
    return m_invoices;
}

QString DesktopLayout::_shopName() const
{
    const std::optional<Profile> &profile = m_state.session().profile();
    // Falls back to a fixed name when there is no profile or its shop name is empty.
    return profile && !profile->shopName.isEmpty() ? profile->shopName : QStringLiteral("زلورا");
}

ReportSection *DesktopLayout::_report()
{
    if (m_report)
        return m_report;
    // Cashier, settings, shop and unit are copied when printing is asked, but the shift log is
    // held by reference, so the PDF reads the shift as it is when the job runs.
    const auto print = [this](const ShiftReportPrint &report) {
        const std::optional<Profile> &profile = m_state.session().profile();
        const std::optional<QString> cashier
            = profile ? std::optional<QString>(profile->name) : std::nullopt;
        const TillSettings settings = m_state.prefs().values();
        const QString shop = _shopName();
        const QString unit = m_state.unit();
        const ShiftLog &log = m_state.shift();
        const std::function<QCoro::Task<bool>()> job = [=, &log]() -> QCoro::Task<bool> {
            const QByteArray document = shiftPdf(
                log, settings, unit, cashier, report.countedRial, report.from, report.to, shop);
            co_return co_await printPdf(document, settings, QStringLiteral("shift-report"));
        };
        spawn(printOrSay(this, job, QStringLiteral("گزارش چاپ شد")));
    };
    m_report = new ReportSection(
        m_state.desk(), m_state.shift(), m_state.unit(), print,
        [this](const QString &text) { showMessageBar(this, text); }, m_body);
    // The second tool yields the note values set in prefs, or the defaults for the unit when none
    // are chosen.
    m_report->setDrawerTools({[this] { spawn(drawer::moveCash(m_state, this)); },
        [this] {
            const std::vector<qint64> &chosen = m_state.prefs().values().notes;
            return chosen.empty() ? defaultNotes(m_state.unit()) : chosen;
        }});
    m_body->addWidget(m_report);
    return m_report;
}

OutboxSection *DesktopLayout::_outbox()
{
    if (m_outbox)
        return m_outbox;
    // Resend, set aside after asking, and acknowledge, each given the outbox entry's key.
    OutboxSection::Actions actions {
        [this](const QString &key) { spawn(m_state.resendRefused(key)); },
        [this](const QString &key) { spawn(m_state.askSetAside(key, this)); },
        [this](const QString &key) { m_state.acknowledge(key); }};
    m_outbox = new OutboxSection(
        m_state.session().journal(), m_state.shift(), m_state.unit(), std::move(actions), m_body);
    m_body->addWidget(m_outbox);
    return m_outbox;
}

SettingsSection *DesktopLayout::_settings()
{
    if (m_settings)
        return m_settings;
    // Built once; the shop name is read at that moment and not updated later.
    m_settings = new SettingsSection(m_state.prefs(), m_state.catalogue(), m_state.unit(),
        _shopName(), m_state.updater(), m_body);
    m_body->addWidget(m_settings);
    return m_settings;
}

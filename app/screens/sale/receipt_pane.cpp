/*
 * The receipt pane is built once in _build and later refreshed by render, renderLines, renderLine
 * and renderTotals, which read everything from the shared SaleScreenState and forward each tap
 * back to it. The options row and the payment methods are rebuilt only when a text key of what
 * they show differs from the one last drawn. The locked box is made the first time the pane locks.
 * Object names serve as lookup keys and are cleared on parts that are hidden. Dialogs and menus
 * open over the widget given as `over`.
 */
#include "receipt_pane.h"
#include "icon_label.h"
#include "receipt_rows.h"
#include "tender_room.h"

#include "api/till.h"
#include "async.h"
#include "desktop/parts/amount_display.h"
#include "desktop/parts/desk_card.h"
#include "desktop/parts/key_cap.h"
#include "desktop/parts/segmented.h"
#include "format.h"
#include "options_key.h"
#include "sale_state.h"
#include "ui/bare.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/main_button.h"
#include "ui/status_chip.h"
#include "ui/tappable.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The margin on all four sides of the card's column.
constexpr int padding = 18;
// A rounded choice of the receipt: an icon, a label over its value, and a key when it has one.
class Pill : public Tappable
{
public:
    // The width follows the icon, the two texts and the key cap when `key` is not empty; the
    // height is fixed by the size hints below.
    Pill(const QString &icon, const QString &label, const QString &value, const QString &key,
        std::function<void()> onTap, QWidget *parent)
        : Tappable(std::move(onTap), parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setText(value);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(6);
        row->addWidget(iconLabel(icon, QColor::fromRgb(colors::brand), 18, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *caption = new ElidedLabel(label, this);
        caption->setFont(textFont(TextStyle::caption));
        setTextColour(caption, QColor::fromRgb(colors::muted));
        texts->addWidget(caption);
        auto *shown = new ElidedLabel(value, this);
        shown->setObjectName(QStringLiteral("pill-value"));
        shown->setFont(textFont(13, 700));
        texts->addWidget(shown);
        row->addLayout(texts, 1);
        if (!key.isEmpty())
            row->addWidget(new KeyCap(key, this));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The height stays 48 whatever the fonts ask, so pills in one row line up. The minimum width
    // of 60 lets a crowded row shrink pills, whose elided labels then shorten their text.
    QSize sizeHint() const override { return {layout()->sizeHint().width(), 48}; }
    QSize minimumSizeHint() const override { return {60, 48}; }

protected:
    Look look() const override { return {Qt::white, QColor::fromRgb(colors::line), 14}; }
};

} // namespace

ReceiptPane::ReceiptPane(SaleScreenState &state, QWidget *over, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_over(over)
{
    // The pane's width never changes; both size hints report the same paneWidth.
    setFixedWidth(paneWidth);
    _build();
}

ReceiptPane::~ReceiptPane() = default;

// Lays the card's column out top to bottom: header, rows, options, amount, methods, tender and
// sale button. The options and methods are empty holders until renderTotals fills them.
void ReceiptPane::_build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);

    // Header: the title, how many lines, and the hold and clear actions while there are lines.
    auto *header = new QWidget(content);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(
        iconLabel(QStringLiteral("receipt_long"), QColor::fromRgb(colors::brand), 22, header));
    auto *title = textLabel(QStringLiteral("فاکتور فروش"), TextStyle::title, std::nullopt, header);
    title->setWordWrap(false);
    row->addWidget(title);
    m_chip = new StatusChip(QStringLiteral("خالی"), Tone::neutral, header);
    m_chip->setObjectName(QStringLiteral("till-count"));
    row->addWidget(m_chip);
    row->addStretch(1);
    auto *hold = new QPushButton(header);
    hold->setObjectName(holdKey);
    hold->setProperty("zvSize", "compact");
    hold->setFocusPolicy(Qt::NoFocus);
    auto *holdRow = new QHBoxLayout(hold);
    holdRow->setContentsMargins(12, 0, 10, 0);
    holdRow->setSpacing(6);
    auto *holdLabel
        = textLabel(QStringLiteral("نگه‌داشتن"), TextStyle::label, std::nullopt, hold);
    holdLabel->setWordWrap(false);
    holdLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    holdRow->addWidget(holdLabel);
    holdRow->addWidget(new KeyCap(QStringLiteral("F8"), hold));
    // The minimum width is the row's own hint, so the label and the F8 cap are never clipped.
    hold->setMinimumWidth(holdRow->sizeHint().width());
    // Clicks go straight to the state; what the pane shows afterwards comes from the next render.
    connect(hold, &QPushButton::clicked, this, [this] { m_state.hold(); });
    row->addWidget(hold);
    m_hold = hold;
    auto *clear = new QPushButton(QStringLiteral("خالی کردن سبد"), header);
    clear->setObjectName(clearKey);
    clear->setProperty("zvButton", buttonLook::text);
    clear->setProperty("zvTone", toneName(Tone::danger));
    clear->setProperty("zvSize", "compact");
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QPushButton::clicked, this, [this] { m_state.clearCart(); });
    row->addWidget(clear);
    m_clear = clear;
    column->addWidget(header);

    // The rows sit at index 1 of the column, right after the header; _showLocked later inserts the
    // locked box at that index, ahead of them.
    m_lines = new ReceiptRows(m_state, m_over, content);
    column->addWidget(m_lines, 1);

    m_options = bareHolder(content);
    column->addWidget(m_options);
    m_amount = new AmountDisplay({}, content);
    column->addWidget(m_amount);
    m_methods = bareHolder(content);
    column->addWidget(m_methods);
    m_tender = new TenderRoom(m_state, m_over, content);
    column->addWidget(m_tender);
    // The sale spawns the state's sell over `over`; renderTotals later replaces this text while a
    // sale runs or cash is short.
    m_sell = new MainButton(
        QStringLiteral("ثبت فروش   F9"), [this] { spawn(m_state.sell(m_over)); },
        QColor::fromRgb(colors::brand), sellKey, content);
    m_sell->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_sell);

    // The card wraps the whole column and is sized over the pane in resizeEvent, not by a layout.
    m_card = new DeskCard(content, 0, 24, this);
    m_lockedShown = true; // drawn as open below, whatever the state says first
    // Since m_lockedShown is true and false is asked, _showLocked does not return early: it shows
    // the rows and leaves m_locked unbuilt.
    _showLocked(false);
}

// The card fills the pane by hand rather than through a layout: a row or an amount that changes
// lays out the card alone, never the whole window around it.
void ReceiptPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_card->setGeometry(rect());
}

QSize ReceiptPane::sizeHint() const
{
    // Only the height comes from the card; the width is always paneWidth.
    return {paneWidth, m_card->sizeHint().height()};
}

QSize ReceiptPane::minimumSizeHint() const
{
    return {paneWidth, m_card->minimumSizeHint().height()};
}

void ReceiptPane::render()
{
    // renderTotals applies the lock again, so calling it alone also switches between the rows and
    // the locked box.
    _showLocked(m_state.paneLocked());
    renderLines();
    renderTotals();
}

void ReceiptPane::_showLocked(bool locked)
{
    // The comparison is against what was last drawn, not the state, so repeated renders leave
    // visibility alone.
    if (locked == m_lockedShown)
        return;
    m_lockedShown = locked;
    // The box is built lazily on the first lock and inserted at index 1 with stretch 1, taking the
    // rows' place; later locks reuse it.
    if (locked && !m_locked) {
        m_locked = _lockedBox();
        // The cast holds because the rows' parent is the content widget, whose layout is the
        // QVBoxLayout made in _build.
        static_cast<QVBoxLayout *>(m_lines->parentWidget()->layout())->insertWidget(1, m_locked, 1);
    }
    if (m_locked)
        m_locked->setVisible(locked);
    m_lines->setVisible(!locked);
}

void ReceiptPane::renderLines(int touched)
{
    m_lines->render(touched);
}

void ReceiptPane::renderLine(int position)
{
    m_lines->renderLine(position);
}

void ReceiptPane::renderTotals()
{
    // paneLocked hides the rows and every selling part. till.locked, checked separately below,
    // leaves them shown but disables hold, clear, the methods and the pill taps.
    const bool locked = m_state.paneLocked();
    _showLocked(locked);
    const Till &till = m_state.till();
    // selling is false whenever the pane is locked, and also when canSell says no; it gates the
    // options, methods, tender and sale button.
    const bool selling = !locked && m_state.canSell();
    const bool hasLines = !till.lines().empty();

    // The chip checks the lock first, then the line count, then empty; a count of 1234 lines is
    // shown through groupDigits.
    if (locked)
        m_chip->set(QStringLiteral("بسته"), Tone::warning);
    else if (hasLines)
        m_chip->set(QStringLiteral("%1 قلم").arg(format::groupDigits(qint64(till.lines().size()))),
            Tone::brand);
    else
        m_chip->set(QStringLiteral("خالی"), Tone::neutral);
    const bool actions = hasLines && !locked;
    // Hidden parts keep no name a test or a bench could take for the shown one.
    m_hold->setVisible(actions);
    m_hold->setObjectName(actions ? holdKey : QString());
    m_clear->setVisible(actions);
    m_clear->setObjectName(actions ? clearKey : QString());
    // While till.locked, hold and clear stay visible but cannot be pressed.
    m_hold->setEnabled(!till.locked());
    m_clear->setEnabled(!till.locked());

    // The options stay built while the cart empties and fills again: a scan adds no pills.
    const bool options = selling && hasLines;
    if (options) {
        // The key covers every value the pills show, so a change to a line alone leaves the built
        // pills in place; only a changed key replaces them through setHeld.
        const QString key = optionsKey(m_state);
        if (key != m_optionsDrawn) {
            m_optionsDrawn = key;
            setHeld(m_options, _options());
        }
    }
    m_options->setVisible(options);

    AmountDisplay::Content content;
    if (locked) {
        content.label = QStringLiteral("اینترنت قطع است");
        content.message = QStringLiteral("فروش بسته است");
    } else {
        const QString unit = m_state.unit();
        const std::optional<Quote> &quote = till.quote();
        content.label = QStringLiteral("مبلغ قابل پرداخت");
        // Without a quote the amount stays unset while the label and unit still show.
        if (quote)
            content.amount = format::money(quote->totalRial, unit, false);
        // Any unit other than format::toman shows the rial word.
        content.unit = unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال");
        content.amountKey = QStringLiteral("till-total");
        // A cart without its price yet: the sale button waits for it, and says why here.
        content.working = hasLines && (!quote || till.quoting());
        // A provisional quote's note takes precedence; the subtotal note appears only when an
        // extra or VAT amount is above zero.
        if (quote && quote->provisional) {
            // clang-format off
            content.note = QStringLiteral("مبلغ موقت؛ پس از وصل شدن، سرور آن را ثبت می‌کند");
            // clang-format on
        } else if (quote && (quote->extraRial > 0 || quote->vatRial > 0)) {
            content.note = QStringLiteral("جمع کالاها ") + format::money(quote->subtotalRial, unit);
        }
    }
    m_amount->setContent(content);

    m_methods->setVisible(selling);
    m_tender->setVisible(selling);
    m_sell->setVisible(selling);
    m_sell->setObjectName(selling ? sellKey : QString());
    m_tender->setObjectName(selling ? tenderRoomKey : QString());
    // When not selling, everything below is hidden, so its keys and texts are left as they were.
    if (!selling)
        return;
    // This key holds what _methods reads: the chosen method, till.locked for its enabled state,
    // and each method's key and label.
    QString methodsKey = till.method() + QLatin1Char(' ') + QString::number(till.locked());
    for (const PayMethod &method : m_state.methods())
        methodsKey += QLatin1Char(' ') + method.key + QLatin1Char(':') + method.label;
    if (methodsKey != m_methodsDrawn) {
        m_methodsDrawn = methodsKey;
        setHeld(m_methods, _methods());
    }
    // Tender keys are offered only for a cash sale that has a quote and lines, at the quote's
    // total; otherwise nullopt.
    m_tender->showFor(till.method() == QLatin1String("cash") && till.quote() && hasLines
            ? std::optional(till.quote()->totalRial)
            : std::nullopt);
    // A cash sale handed less than its total is not recorded: the button says what is missing.
    const std::optional<qint64> missing = m_state.tenderShort();
    // The text checks a sale in flight first, then a short amount, then falls back to the default;
    // if tenderShort gives 20000, the button names that amount in the current unit.
    m_sell->setText(till.selling() ? QStringLiteral("در حال ثبت…")
            : missing
            ? QStringLiteral("هنوز %1 کم است").arg(format::money(*missing, m_state.unit()))
            : QStringLiteral("ثبت فروش   F9"));
    // The sale needs lines, no sale or quote running, and nothing missing from the cash handed.
    m_sell->setEnabled(hasLines && !till.selling() && !till.quoting() && !missing);
    m_sell->update();
}

// Made once by _showLocked; its retry spawns the state's knock.
QWidget *ReceiptPane::_lockedBox()
{
    auto *box = new QWidget;
    box->setObjectName(lockKey);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(
        new IconTile(QStringLiteral("lock"), Tone::warning, 64, false, box), 0, Qt::AlignHCenter);
    auto *title
        = textLabel(QStringLiteral("فروش بدون اینترنت ثبت نمی‌شود"),
            TextStyle::title, std::nullopt, box);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = textLabel(
        QStringLiteral(
            "تا وصل شدن دوباره فقط می‌توانید قیمت و موجودی "
            "کالاها "
            "را ببینید. با وصل شدن اینترنت، صندوق خودش آماده "
            "می‌شود."),
        TextStyle::body, QColor::fromRgb(colors::muted), box);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *retry = new QPushButton(QStringLiteral("تلاش دوباره"), box);
    retry->setObjectName(QStringLiteral("offline-lock-retry"));
    retry->setProperty("zvButton", buttonLook::filled);
    retry->setFocusPolicy(Qt::NoFocus);
    connect(retry, &QPushButton::clicked, this, [this] { spawn(m_state.knock()); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// A fresh row of pills is built each time the options key changes, and setHeld puts it in place of
// the old one.
QWidget *ReceiptPane::_options()
{
    const Till &till = m_state.till();
    const PosSetup &setup = *till.setup();
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The cart that is out for sale keeps its choices.
    const bool open = !till.locked();
    // While till.locked, each pill is given an empty action in place of its own.
    const auto tap = [open](std::function<void()> action) {
        return open ? std::move(action) : std::function<void()>();
    };

    if (setup.discountAllowed) {
        QString value = QStringLiteral("ندارد");
        // A percent takes precedence over a rial amount; a rial amount below 1 counts as none.
        if (const std::optional<double> percent = till.discountPercent())
            value = format::faDigits(QString::number(*percent)) + QStringLiteral("٪");
        else if (till.discountRial() >= 1)
            value = format::money(till.discountRial(), m_state.unit());
        auto *pill = new Pill(QStringLiteral("local_offer"), QStringLiteral("تخفیف"), value,
            QStringLiteral("F4"), tap([this] { spawn(m_state.editDiscount(m_over)); }), box);
        pill->setObjectName(discountKey);
        // An amount is never cut short: measured once the style has sized the key cap too.
        pill->ensurePolished();
        pill->layout()->invalidate();
        pill->setMinimumWidth(pill->sizeHint().width());
        row->addWidget(pill);
    }
    if (!setup.sellers.empty()) {
        QString value = QStringLiteral("انتخاب نشده");
        for (const Option &seller : setup.sellers)
            if (till.sellerId() == seller.id)
                value = seller.name;
        // The seller menu reads the sellers and the chosen id when tapped, and it is clearable, so
        // the current seller can be unset.
        auto *pill = new Pill(QStringLiteral("person"), setup.sellerLabel, value, {}, tap([this] {
            _menu(m_state.till().setup()->sellers, m_state.till().sellerId(), true,
                [this](qint64 id) { m_state.chooseSeller(id); });
        }),
            box);
        pill->setObjectName(sellerKey);
        row->addWidget(pill);
    }
    const QString &method = till.method();
    const std::vector<Option> *targets = nullptr;
    std::optional<qint64> chosen;
    // Method to list: cash uses the cash accounts, card and bank_transfer use the bank accounts,
    // and pos uses the terminals; any other method shows no destination pill.
    if (method == QLatin1String("cash")) {
        targets = &setup.cashAccounts;
        chosen = till.cashAccountId();
    } else if (method == QLatin1String("card") || method == QLatin1String("bank_transfer")) {
        targets = &setup.bankAccounts;
        chosen = till.bankAccountId();
    } else if (method == QLatin1String("pos")) {
        targets = &setup.terminals;
        chosen = till.terminalId();
    }
    // With fewer than two targets there is nothing to choose, so no pill is added.
    if (targets && targets->size() >= 2) {
        QString value = QStringLiteral("انتخاب کنید");
        for (const Option &target : *targets)
            if (chosen == target.id)
                value = target.name;
        auto *pill = new Pill(QStringLiteral("account_balance_wallet"), QStringLiteral("واریز به"),
            value, {}, tap([this, options = *targets, chosen] {
                _menu(options, chosen, false, [this](qint64 id) { m_state.chooseDestination(id); });
            }),
            box);
        pill->setObjectName(destinationKey);
        row->addWidget(pill);
    }
    return box;
}

// One segment for each of the state's methods; choosing one calls setMethod, and the control is
// disabled while till.locked.
QWidget *ReceiptPane::_methods()
{
    QList<Segmented::Segment> segments;
    for (const PayMethod &method : m_state.methods())
        segments << Segmented::Segment {method.key, method.label};
    auto *methods = new Segmented(
        segments, m_state.till().method(),
        [this](const QVariant &key) { m_state.setMethod(key.toString()); }, true);
    methods->setObjectName(methodsKey);
    methods->setEnabled(!m_state.till().locked());
    return methods;
}

void ReceiptPane::_menu(const std::vector<Option> &options, std::optional<qint64> selected,
    bool clearable, std::function<void(qint64)> onChoose)
{
    // The menu is parented to `over` and deleted on close, so each tap builds a fresh one.
    auto *menu = new QMenu(m_over);
    menu->setObjectName(QStringLiteral("till-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto entry = [&](const QString &name, qint64 id, bool chosen) {
        QAction *action = menu->addAction(name);
        if (chosen) {
            QFont font = menu->font();
            font.setBold(true);
            action->setFont(font);
        }
        // The connection is made in the menu's context, so it goes away with the menu; each entry
        // holds its own copy of onChoose and its id.
        connect(action, &QAction::triggered, menu, [onChoose, id] { onChoose(id); });
    };
    // The entry that clears the choice appears only when the menu is clearable and something is
    // already chosen; it passes -1.
    if (clearable && selected)
        entry(QStringLiteral("انتخاب نشده"), -1, false);
    for (const Option &option : options)
        entry(option.name, option.id, selected == option.id);
    // Near the middle of the screen, wherever the choice was tapped.
    const QRect area = m_over->window()->geometry();
    // The menu's top-left is the window's centre minus half the menu's hint: a 200x120 menu over a
    // window centred at (640,400) opens at (540,340).
    menu->popup(
        area.center() - QPoint(menu->sizeHint().width() / 2, menu->sizeHint().height() / 2));
}

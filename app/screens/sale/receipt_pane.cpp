#include "receipt_pane.h"

#include "api/till.h"
#include "async.h"
#include "desktop/parts/amount_display.h"
#include "desktop/parts/desk_card.h"
#include "desktop/parts/key_cap.h"
#include "desktop/parts/segmented.h"
#include "format.h"
#include "sale_state.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/main_button.h"
#include "ui/status_chip.h"
#include "ui/step_button.h"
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
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int padding = 18;
// The columns of a cart row.
constexpr int rowGap = 10;
constexpr int numberWidth = 18;
constexpr int stepWidth = 34;
constexpr int qtyWidth = 44;
constexpr int stepperWidth = stepWidth * 2 + qtyWidth + rowGap * 2;
constexpr int totalWidth = 104;

qint64 lineTotal(const CartLine &line)
{
    return format::clampedRound(double(line.item.priceRial) * line.qty);
}

QLabel *iconLabel(const QString &name, const QColor &colour, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icons::pixmap(name, colour, side, parent->devicePixelRatioF()));
    label->setFixedSize(side, side);
    return label;
}

// A rounded choice of the receipt: an icon, a label over its value, and a key when it has one.
class Pill : public Tappable
{
public:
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
    QSize sizeHint() const override { return {layout()->sizeHint().width(), 48}; }
    QSize minimumSizeHint() const override { return {60, 48}; }

protected:
    Look look() const override { return {Qt::white, QColor::fromRgb(colors::line), 14}; }
};

// One amount the customer may hand over: its label on one line, centred; outlined in the brand
// green while it is the amount taken.
class TenderKey : public Tappable
{
public:
    TenderKey(const QString &label, const QString &key, bool selected, std::function<void()> onTap,
        QWidget *parent)
        : Tappable(std::move(onTap), parent)
        , m_selected(selected)
    {
        setObjectName(key);
        setFocusPolicy(Qt::NoFocus);
        setText(label);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 6, 0);
        QLabel *shown = textLabel(label, TextStyle::strongBody,
            selected ? std::optional(QColor::fromRgb(colors::brand)) : std::nullopt, this);
        shown->setWordWrap(false);
        shown->setAlignment(Qt::AlignCenter);
        shown->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(shown);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {80, 40}; }
    QSize minimumSizeHint() const override { return {40, 40}; }

protected:
    Look look() const override
    {
        if (m_selected)
            return {QColor::fromRgb(colors::brandSoft), QColor::fromRgb(colors::brand), 10};
        return {Qt::white, QColor::fromRgb(colors::outline), 10};
    }

private:
    bool m_selected;
};

} // namespace

ReceiptPane::ReceiptPane(SaleScreenState &state, QWidget *over, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_over(over)
    , m_column(new QVBoxLayout(this))
{
    setFixedWidth(paneWidth);
    m_column->setContentsMargins(0, 0, 0, 0);
}

void ReceiptPane::render()
{
    const bool locked = m_state.paneLocked();
    const Till &till = m_state.till();
    const bool selling = !locked && m_state.canSell();
    const QString drawn = QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(m_state.tillRevision())
                              .arg(locked)
                              .arg(selling)
                              .arg(m_state.unit())
                              .arg(m_state.tendered().value_or(-1));
    if (drawn == m_drawn)
        return;
    m_drawn = drawn;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);
    column->addWidget(_header(locked));
    if (locked) {
        column->addWidget(_locked(), 1);
    } else {
        column->addWidget(_lines(), 1);
        if (selling && !till.lines().empty())
            column->addWidget(_options());
    }
    column->addWidget(_amount(locked));
    if (selling) {
        column->addWidget(_methods());
        // The tender keys and their line keep one height whatever the method or the amount
        // handed over, so that nothing above them moves when the change line appears.
        QWidget *tender
            = till.method() == QLatin1String("cash") && till.quote() && !till.lines().empty()
            ? _tender(till.quote()->totalRial)
            : new QWidget;
        tender->setObjectName(tenderRoomKey);
        tender->setFixedHeight(tenderHeight());
        column->addWidget(tender);
        const bool enabled = !till.lines().empty() && !till.selling() && !till.quoting();
        auto *sell = new MainButton(
            till.selling() ? QStringLiteral("در حال ثبت…") : QStringLiteral("ثبت فروش   F9"),
            enabled ? std::function<void()>([this] { spawn(m_state.sell(m_over)); })
                    : std::function<void()>(),
            QColor::fromRgb(colors::brand), sellKey, content);
        sell->setFocusPolicy(Qt::NoFocus);
        column->addWidget(sell);
    }

    auto *card = new DeskCard(content, 0, 24, this);
    if (m_card) {
        m_column->removeWidget(m_card);
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = card;
    m_column->addWidget(m_card);
    m_card->show();
}

QWidget *ReceiptPane::_header(bool locked)
{
    const Till &till = m_state.till();
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(
        iconLabel(QStringLiteral("receipt_long"), QColor::fromRgb(colors::brand), 22, header));
    auto *title = textLabel(QStringLiteral("فاکتور فروش"), TextStyle::title, std::nullopt, header);
    title->setWordWrap(false);
    row->addWidget(title);
    StatusChip *chip;
    if (locked)
        chip = new StatusChip(QStringLiteral("بسته"), Tone::warning, header);
    else if (!till.lines().empty())
        chip = new StatusChip(
            QStringLiteral("%1 قلم").arg(format::groupDigits(qint64(till.lines().size()))),
            Tone::brand, header);
    else
        chip = new StatusChip(QStringLiteral("خالی"), Tone::neutral, header);
    chip->setObjectName(QStringLiteral("till-count"));
    row->addWidget(chip);
    row->addStretch(1);
    if (till.lines().empty() || locked)
        return header;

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
    hold->setMinimumWidth(holdRow->sizeHint().width());
    hold->setEnabled(!till.locked());
    connect(hold, &QPushButton::clicked, this, [this] { m_state.hold(); });
    row->addWidget(hold);

    auto *clear = new QPushButton(QStringLiteral("خالی کردن سبد"), header);
    clear->setObjectName(clearKey);
    clear->setProperty("zvButton", buttonLook::text);
    clear->setProperty("zvTone", toneName(Tone::danger));
    clear->setProperty("zvSize", "compact");
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setEnabled(!till.locked());
    connect(clear, &QPushButton::clicked, this, [this] { m_state.clearCart(); });
    row->addWidget(clear);
    return header;
}

QWidget *ReceiptPane::_locked()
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

QWidget *ReceiptPane::_lines()
{
    const Till &till = m_state.till();
    if (till.lines().empty()) {
        auto *empty = textLabel(QStringLiteral("سبد خالی است. کالا را جستجو یا اسکن کنید."),
            TextStyle::body, QColor::fromRgb(colors::muted));
        empty->setObjectName(emptyKey);
        empty->setAlignment(Qt::AlignCenter);
        return empty;
    }
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // The heads stand over the columns of the rows below: number, name, stepper, total.
    auto *heads = new QHBoxLayout;
    heads->setSpacing(rowGap);
    const auto head = [&](const QString &text, int width, Qt::Alignment align) {
        QLabel *label = textLabel(text, TextStyle::caption, QColor::fromRgb(colors::muted), box);
        label->setAlignment(align);
        if (width > 0)
            label->setFixedWidth(width);
        heads->addWidget(label, width > 0 ? 0 : 1);
    };
    heads->addSpacing(numberWidth);
    head(QStringLiteral("کالا"), 0, Qt::AlignLeading);
    head(QStringLiteral("تعداد"), stepperWidth, Qt::AlignCenter);
    head(QStringLiteral("جمع"), totalWidth, Qt::AlignTrailing);
    column->addLayout(heads);

    auto *scroller = new QScrollArea(box);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFocusPolicy(Qt::NoFocus);
    auto *rows = new QWidget(scroller);
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // While a sale is out, its lines stay as sent; goods scanned meanwhile wait below them.
    int position = 0;
    for (const CartLine &line : till.lines())
        list->addWidget(_line(line, lineKey + QString::number(position++), !till.locked()));
    if (!till.waiting().empty()) {
        auto *caption = textLabel(QStringLiteral("منتظر جواب فروش قبلی؛ بعد از آن در سبد بعدی"),
            TextStyle::caption, strongColor(Tone::warning), rows);
        caption->setObjectName(waitingKey);
        list->addSpacing(8);
        list->addWidget(caption);
        position = 0;
        for (const CartLine &line : till.waiting())
            list->addWidget(
                _line(line, waitingKey + QLatin1Char('-') + QString::number(position++), true));
    }
    list->addStretch(1);
    scroller->setWidget(rows);
    column->addWidget(scroller, 1);
    return box;
}

QWidget *ReceiptPane::_line(const CartLine &line, const QString &key, bool editable)
{
    const QString unit = m_state.unit();
    const int position = key.section(QLatin1Char('-'), -1).toInt();
    auto *row = new QWidget;
    row->setObjectName(key);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(rowGap);

    auto *number = textLabel(format::faDigits(qint64(position + 1)), TextStyle::small,
        QColor::fromRgb(colors::faint), row);
    number->setFixedWidth(numberWidth);
    layout->addWidget(number);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new ElidedLabel(line.item.name, row);
    name->setObjectName(key + QStringLiteral("-name"));
    name->setFont(textFont(TextStyle::strongBody));
    name->setElideMode(Qt::ElideMiddle); // variants differ at the end of the name
    texts->addWidget(name);
    auto *each = new ElidedLabel(
        QStringLiteral("هر عدد %1").arg(format::money(line.item.priceRial, unit)), row);
    each->setFont(textFont(TextStyle::caption));
    setTextColour(each, QColor::fromRgb(colors::muted));
    texts->addWidget(each);
    layout->addLayout(texts, 1);

    std::function<void()> add, remove;
    if (editable) {
        add = [this, line] { m_state.step(line, +1); };
        remove = [this, line] { m_state.step(line, -1); };
    }
    auto *plus = new _StepButton(QStringLiteral("add"), add, true, row);
    plus->setObjectName(key + QStringLiteral("-add"));
    layout->addWidget(plus);
    auto *qty = new QPushButton(format::qty(line.qty), row);
    qty->setObjectName(key + QStringLiteral("-qty"));
    qty->setProperty("zvButton", buttonLook::text);
    qty->setProperty("zvSize", "compact");
    qty->setFocusPolicy(Qt::NoFocus);
    qty->setFixedWidth(qtyWidth);
    qty->setEnabled(editable);
    connect(
        qty, &QPushButton::clicked, this, [this, line] { spawn(m_state.editQty(line, m_over)); });
    layout->addWidget(qty);
    auto *minus = new _StepButton(
        line.qty <= 1 ? QStringLiteral("delete") : QStringLiteral("remove"), remove, false, row);
    minus->setObjectName(key + QStringLiteral("-remove"));
    layout->addWidget(minus);

    auto *total
        = textLabel(format::money(lineTotal(line), unit), TextStyle::strongBody, std::nullopt, row);
    total->setObjectName(key + QStringLiteral("-total"));
    total->setWordWrap(false);
    total->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    total->setFixedWidth(totalWidth);
    layout->addWidget(total);
    return row;
}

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
    const auto tap = [open](std::function<void()> action) {
        return open ? std::move(action) : std::function<void()>();
    };

    if (setup.discountAllowed) {
        QString value = QStringLiteral("ندارد");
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

QWidget *ReceiptPane::_amount(bool locked)
{
    AmountDisplay::Content content;
    if (locked) {
        content.label = QStringLiteral("اینترنت قطع است");
        content.message = QStringLiteral("فروش بسته است");
        return new AmountDisplay(content);
    }
    const QString unit = m_state.unit();
    const std::optional<Quote> &quote = m_state.till().quote();
    content.label = QStringLiteral("مبلغ قابل پرداخت");
    if (quote)
        content.amount = format::money(quote->totalRial, unit, false);
    content.unit = unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال");
    content.amountKey = QStringLiteral("till-total");
    // A cart without its price yet: the sale button waits for it, and says why here.
    content.working = !m_state.till().lines().empty() && (!quote || m_state.till().quoting());
    if (quote && quote->provisional) {
        // clang-format off
        content.note = QStringLiteral("مبلغ موقت؛ پس از وصل شدن، سرور آن را ثبت می‌کند");
        // clang-format on
    } else if (quote && (quote->extraRial > 0 || quote->vatRial > 0)) {
        content.note = QStringLiteral("جمع کالاها ") + format::money(quote->subtotalRial, unit);
    }
    return new AmountDisplay(content);
}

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

int ReceiptPane::tenderHeight()
{
    // The keys, the gap and one line of the change or of what is still short.
    return TenderKey(QString(), QString(), false, {}, nullptr).sizeHint().height() + 8
        + QFontMetrics(textFont(TextStyle::strongBody)).lineSpacing();
}

QWidget *ReceiptPane::_tender(qint64 totalRial)
{
    const QString unit = m_state.unit();
    const std::optional<qint64> tendered = m_state.tendered();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *keys = new QHBoxLayout;
    keys->setSpacing(8);
    std::vector<std::pair<QString, qint64>> amounts {{QStringLiteral("همان مبلغ"), totalRial}};
    for (const qint64 guess : SaleScreenState::tenderGuesses(totalRial, unit))
        amounts.emplace_back(format::money(guess, unit, false), guess);
    int position = 0;
    for (const auto &[label, amount] : amounts)
        keys->addWidget(new TenderKey(
            label, tenderKey + QString::number(position++), tendered == amount,
            [this, amount] { m_state.setTendered(amount); }, box));
    keys->addWidget(new TenderKey(
        QStringLiteral("مبلغ دیگر"), tenderOtherKey, false,
        [this] { spawn(m_state.askTendered(m_over)); }, box));
    column->addLayout(keys);
    if (!tendered)
        return box;

    if (*tendered < totalRial) {
        QLabel *shortBy = textLabel(
            QStringLiteral("هنوز %1 کم است").arg(format::moneyBetween(totalRial, *tendered, unit)),
            TextStyle::body, strongColor(Tone::warning), box);
        shortBy->setObjectName(tenderShortKey);
        shortBy->setWordWrap(false);
        column->addWidget(shortBy);
        return box;
    }
    auto *row = new QHBoxLayout;
    row->addWidget(textLabel(QStringLiteral("دریافتی از مشتری ") + format::money(*tendered, unit),
                       TextStyle::body, QColor::fromRgb(colors::muted), box),
        1);
    auto *changeLabel = textLabel(QStringLiteral("باقی پول مشتری"), TextStyle::strongBody,
        QColor::fromRgb(colors::success), box);
    changeLabel->setWordWrap(false);
    row->addWidget(changeLabel);
    QLabel *change = textLabel(format::moneyBetween(*tendered, totalRial, unit),
        TextStyle::strongBody, QColor::fromRgb(colors::success), box);
    change->setObjectName(changeKey);
    change->setWordWrap(false);
    row->addWidget(change);
    column->addLayout(row);
    return box;
}

void ReceiptPane::_menu(const std::vector<Option> &options, std::optional<qint64> selected,
    bool clearable, std::function<void(qint64)> onChoose)
{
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
        connect(action, &QAction::triggered, menu, [onChoose, id] { onChoose(id); });
    };
    if (clearable && selected)
        entry(QStringLiteral("انتخاب نشده"), -1, false);
    for (const Option &option : options)
        entry(option.name, option.id, selected == option.id);
    // Near the middle of the screen, wherever the choice was tapped.
    const QRect area = m_over->window()->geometry();
    menu->popup(
        area.center() - QPoint(menu->sizeHint().width() / 2, menu->sizeHint().height() / 2));
}

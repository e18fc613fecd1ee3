#include "receipt_pane.h"

#include "api/till.h"
#include "async.h"
#include "desktop/parts/amount_display.h"
#include "desktop/parts/desk_card.h"
#include "desktop/parts/key_cap.h"
#include "desktop/parts/segmented.h"
#include "format.h"
#include "sale_state.h"
#include "ui/bare.h"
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
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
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
    TenderKey(const QString &key, std::function<void()> onTap, QWidget *parent)
        : Tappable(std::move(onTap), parent)
        , m_shown(textLabel(QString(), TextStyle::strongBody, std::nullopt, this))
    {
        setObjectName(key);
        setFocusPolicy(Qt::NoFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 6, 0);
        m_shown->setWordWrap(false);
        m_shown->setAlignment(Qt::AlignCenter);
        m_shown->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_shown);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void set(const QString &label, bool selected)
    {
        if (label == text() && selected == m_selected)
            return;
        setText(label);
        m_shown->setText(label);
        if (selected != m_selected)
            setTextColour(m_shown, QColor::fromRgb(selected ? colors::brand : colors::ink));
        m_selected = selected;
        update();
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
    QLabel *m_shown;
    bool m_selected = false;
};

} // namespace

// The widgets of one cart row, kept while the pane lives and bound to a line again on change.
struct ReceiptPane::Row
{
    QWidget *widget = nullptr;
    QLabel *number = nullptr;
    ElidedLabel *name = nullptr;
    ElidedLabel *each = nullptr;
    _StepButton *plus = nullptr;
    QPushButton *qty = nullptr;
    _StepButton *minus = nullptr;
    QLabel *total = nullptr;
    std::optional<CartLine> line; // none while the row is spare
    QString key;
    bool editable = false;
    QString unit;
};

// The amounts the customer may hand over, and the change or what is still missing, in one
// height whatever it shows, so that nothing above it moves when the change line appears.
class ReceiptPane::TenderRoom : public QWidget
{
public:
    TenderRoom(SaleScreenState &state, QWidget *over, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
        , m_content(new QWidget(this))
        , m_short(textLabel(QString(), TextStyle::body, strongColor(Tone::warning), m_content))
        , m_change(new QWidget(m_content))
        , m_received(textLabel(QString(), TextStyle::body, QColor::fromRgb(colors::muted)))
        , m_changeAmount(textLabel(
              QString(), TextStyle::strongBody, QColor::fromRgb(colors::success), m_change))
    {
        setObjectName(tenderRoomKey);
        setFixedHeight(roomHeight());
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(m_content);
        auto *column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *keys = new QHBoxLayout;
        keys->setSpacing(8);
        for (int i = 0; i < 3; ++i) {
            auto *key = new TenderKey(
                tenderKey + QString::number(i),
                [this, i] { m_state.setTendered(m_amounts.at(size_t(i))); }, m_content);
            m_keys.push_back(key);
            keys->addWidget(key);
        }
        auto *other = new TenderKey(
            tenderOtherKey, [this, over] { spawn(m_state.askTendered(over)); }, m_content);
        other->set(QStringLiteral("مبلغ دیگر"), false);
        keys->addWidget(other);
        column->addLayout(keys);
        m_short->setObjectName(tenderShortKey);
        m_short->setWordWrap(false);
        column->addWidget(m_short);
        auto *row = new QHBoxLayout(m_change);
        row->setContentsMargins(0, 0, 0, 0);
        m_received->setParent(m_change);
        row->addWidget(m_received, 1);
        auto *caption = textLabel(QStringLiteral("باقی پول مشتری"), TextStyle::strongBody,
            QColor::fromRgb(colors::success), m_change);
        caption->setWordWrap(false);
        row->addWidget(caption);
        m_changeAmount->setObjectName(changeKey);
        m_changeAmount->setWordWrap(false);
        row->addWidget(m_changeAmount);
        // No stretch: alone, the keys stand in the middle of the room, as they always have.
        column->addWidget(m_change);
        m_content->hide();
    }

    // The keys, the gap and one line of the change or of what is still short.
    static int roomHeight()
    {
        return 40 + 8 + QFontMetrics(textFont(TextStyle::strongBody)).lineSpacing();
    }

    // None: the room stays empty.
    void showFor(std::optional<qint64> totalRial)
    {
        m_content->setVisible(totalRial.has_value());
        if (!totalRial)
            return;
        const QString unit = m_state.unit();
        const std::optional<qint64> tendered = m_state.tendered();
        m_amounts = {*totalRial};
        for (const qint64 guess : SaleScreenState::tenderGuesses(*totalRial, unit))
            m_amounts.push_back(guess);
        for (size_t i = 0; i < m_keys.size(); ++i) {
            const bool shown = i < m_amounts.size();
            m_keys[i]->setVisible(shown);
            m_keys[i]->setObjectName(shown ? tenderKey + QString::number(i) : QString());
            if (shown)
                m_keys[i]->set(
                    i == 0 ? QStringLiteral("همان مبلغ") : format::money(m_amounts[i], unit, false),
                    tendered == m_amounts[i]);
        }
        const bool isShort = tendered && *tendered < *totalRial;
        m_short->setVisible(isShort);
        m_short->setObjectName(isShort ? tenderShortKey : QString());
        if (isShort)
            m_short->setText(QStringLiteral("هنوز %1 کم است")
                                 .arg(format::moneyBetween(*totalRial, *tendered, unit)));
        const bool change = tendered && !isShort;
        m_change->setVisible(change);
        m_changeAmount->setObjectName(change ? changeKey : QString());
        if (change) {
            m_received->setText(
                QStringLiteral("دریافتی از مشتری ") + format::money(*tendered, unit));
            m_changeAmount->setText(format::moneyBetween(*tendered, *totalRial, unit));
        }
    }

private:
    SaleScreenState &m_state;
    QWidget *m_content;
    std::vector<TenderKey *> m_keys;
    std::vector<qint64> m_amounts;
    QLabel *m_short;
    QWidget *m_change;
    QLabel *m_received;
    QLabel *m_changeAmount;
};

ReceiptPane::ReceiptPane(SaleScreenState &state, QWidget *over, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_over(over)
{
    setFixedWidth(paneWidth);
    _build();
}

ReceiptPane::~ReceiptPane() = default;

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
    hold->setMinimumWidth(holdRow->sizeHint().width());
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

    // Lines: the heads over the rows, or the empty cart's line.
    m_linesBox = new QWidget(content);
    auto *lines = new QVBoxLayout(m_linesBox);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    m_heads = new QWidget(m_linesBox);
    auto *heads = new QHBoxLayout(m_heads);
    heads->setContentsMargins(0, 0, 0, 0);
    heads->setSpacing(rowGap);
    const auto head = [&](const QString &text, int width, Qt::Alignment align) {
        QLabel *label
            = textLabel(text, TextStyle::caption, QColor::fromRgb(colors::muted), m_heads);
        label->setAlignment(align);
        if (width > 0)
            label->setFixedWidth(width);
        heads->addWidget(label, width > 0 ? 0 : 1);
    };
    heads->addSpacing(numberWidth);
    head(QStringLiteral("کالا"), 0, Qt::AlignLeading);
    head(QStringLiteral("تعداد"), stepperWidth, Qt::AlignCenter);
    head(QStringLiteral("جمع"), totalWidth, Qt::AlignTrailing);
    lines->addWidget(m_heads);
    m_scroller = new QScrollArea(m_linesBox);
    m_scroller->setWidgetResizable(true);
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setFocusPolicy(Qt::NoFocus);
    auto *rows = new QWidget(m_scroller);
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // While a sale is out, its lines stay as sent; goods scanned meanwhile wait below them.
    auto *caption = textLabel(QStringLiteral("منتظر جواب فروش قبلی؛ بعد از آن در سبد بعدی"),
        TextStyle::caption, strongColor(Tone::warning), rows);
    caption->setContentsMargins(0, 8, 0, 0);
    caption->hide();
    m_waitingCaption = caption;
    m_list->addWidget(caption);
    m_list->addStretch(1);
    m_scroller->setWidget(rows);
    lines->addWidget(m_scroller, 1);
    auto *empty = textLabel(QStringLiteral("سبد خالی است. کالا را جستجو یا اسکن کنید."),
        TextStyle::body, QColor::fromRgb(colors::muted), m_linesBox);
    empty->setObjectName(emptyKey);
    empty->setAlignment(Qt::AlignCenter);
    lines->addWidget(empty, 1);
    m_empty = empty;
    column->addWidget(m_linesBox, 1);

    m_options = bareHolder(content);
    column->addWidget(m_options);
    m_amount = new AmountDisplay({}, content);
    column->addWidget(m_amount);
    m_methods = bareHolder(content);
    column->addWidget(m_methods);
    m_tender = new TenderRoom(m_state, m_over, content);
    column->addWidget(m_tender);
    m_sell = new MainButton(
        QStringLiteral("ثبت فروش   F9"), [this] { spawn(m_state.sell(m_over)); },
        QColor::fromRgb(colors::brand), sellKey, content);
    m_sell->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_sell);

    m_card = new DeskCard(content, 0, 24, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    m_lockedShown = true; // drawn as open below, whatever the state says first
    _showLocked(false);
}

void ReceiptPane::render()
{
    _showLocked(m_state.paneLocked());
    renderLines();
    renderTotals();
}

void ReceiptPane::_showLocked(bool locked)
{
    if (locked == m_lockedShown)
        return;
    m_lockedShown = locked;
    if (locked && !m_locked) {
        m_locked = _lockedBox();
        static_cast<QVBoxLayout *>(m_linesBox->parentWidget()->layout())
            ->insertWidget(1, m_locked, 1);
    }
    if (m_locked)
        m_locked->setVisible(locked);
    m_linesBox->setVisible(!locked);
}

ReceiptPane::Row *ReceiptPane::_row(
    std::vector<std::unique_ptr<Row>> &rows, size_t at, int insertAt)
{
    if (at < rows.size())
        return rows[at].get();
    auto row = std::make_unique<Row>();
    Row *made = row.get();
    auto *widget = new QWidget(m_list->parentWidget());
    made->widget = widget;
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(rowGap);
    made->number = textLabel(QString(), TextStyle::small, QColor::fromRgb(colors::faint), widget);
    made->number->setFixedWidth(numberWidth);
    layout->addWidget(made->number);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    made->name = new ElidedLabel(QString(), widget);
    made->name->setFont(textFont(TextStyle::strongBody));
    made->name->setElideMode(Qt::ElideMiddle); // variants differ at the end of the name
    texts->addWidget(made->name);
    made->each = new ElidedLabel(QString(), widget);
    made->each->setFont(textFont(TextStyle::caption));
    setTextColour(made->each, QColor::fromRgb(colors::muted));
    texts->addWidget(made->each);
    layout->addLayout(texts, 1);
    // The actions read the line the row shows when they are pressed.
    made->plus = new _StepButton(
        QStringLiteral("add"),
        [this, made] {
            if (made->line && made->editable)
                m_state.step(*made->line, +1);
        },
        true, widget);
    layout->addWidget(made->plus);
    made->qty = new QPushButton(widget);
    made->qty->setProperty("zvButton", buttonLook::text);
    made->qty->setProperty("zvSize", "compact");
    made->qty->setFocusPolicy(Qt::NoFocus);
    made->qty->setFixedWidth(qtyWidth);
    connect(made->qty, &QPushButton::clicked, this, [this, made] {
        if (made->line)
            spawn(m_state.editQty(*made->line, m_over));
    });
    layout->addWidget(made->qty);
    made->minus = new _StepButton(
        QStringLiteral("remove"),
        [this, made] {
            if (made->line && made->editable)
                m_state.step(*made->line, -1);
        },
        false, widget);
    layout->addWidget(made->minus);
    made->total = textLabel(QString(), TextStyle::strongBody, std::nullopt, widget);
    made->total->setWordWrap(false);
    made->total->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    made->total->setFixedWidth(totalWidth);
    layout->addWidget(made->total);
    m_list->insertWidget(insertAt, widget);
    rows.push_back(std::move(row));
    return made;
}

void ReceiptPane::_bind(
    Row &row, const CartLine &line, const QString &key, int position, bool editable)
{
    const QString unit = m_state.unit();
    if (row.key != key) {
        row.key = key;
        row.widget->setObjectName(key);
        row.name->setObjectName(key + QStringLiteral("-name"));
        row.plus->setObjectName(key + QStringLiteral("-add"));
        row.qty->setObjectName(key + QStringLiteral("-qty"));
        row.minus->setObjectName(key + QStringLiteral("-remove"));
        row.total->setObjectName(key + QStringLiteral("-total"));
        row.number->setText(format::faDigits(qint64(position + 1)));
    }
    const bool same = row.line && row.line->item == line.item && row.line->qty == line.qty
        && row.editable == editable && row.unit == unit;
    row.widget->setVisible(true);
    if (same)
        return;
    row.line = line;
    row.editable = editable;
    row.unit = unit;
    row.name->setText(line.item.name);
    row.each->setText(QStringLiteral("هر عدد %1").arg(format::money(line.item.priceRial, unit)));
    row.plus->setEnabled(editable);
    row.qty->setText(format::qty(line.qty));
    row.qty->setEnabled(editable);
    row.minus->setIcon(line.qty <= 1 ? QStringLiteral("delete") : QStringLiteral("remove"));
    row.minus->setEnabled(editable);
    row.total->setText(format::money(lineTotal(line), unit));
}

void ReceiptPane::renderLines(int touched)
{
    const Till &till = m_state.till();
    const std::vector<CartLine> &lines = till.lines();
    const std::vector<CartLine> &waiting = till.waiting();
    const bool empty = lines.empty() && waiting.empty();
    m_heads->setVisible(!empty);
    m_scroller->setVisible(!empty);
    m_empty->setVisible(lines.empty() && waiting.empty());
    m_empty->setObjectName(empty ? emptyKey : QString());
    const bool editable = !till.locked();
    const auto bindAll
        = [this](std::vector<std::unique_ptr<Row>> &rows, const std::vector<CartLine> &shown,
              const QString &prefix, bool editable, int base) {
              for (size_t i = 0; i < shown.size(); ++i) {
                  Row *row = _row(rows, i, base + int(i));
                  _bind(*row, shown[i], prefix + QString::number(i), int(i), editable);
              }
              // Spare rows wait hidden and nameless for the next line.
              for (size_t i = shown.size(); i < rows.size(); ++i) {
                  Row &row = *rows[i];
                  if (!row.line)
                      continue;
                  row.widget->hide();
                  row.line.reset();
                  row.key.clear();
                  for (QWidget *part : {row.widget, static_cast<QWidget *>(row.name),
                           static_cast<QWidget *>(row.plus), static_cast<QWidget *>(row.qty),
                           static_cast<QWidget *>(row.minus), static_cast<QWidget *>(row.total)})
                      part->setObjectName(QString());
              }
          };
    bindAll(m_rows, lines, lineKey, editable, 0);
    m_waitingCaption->setVisible(!waiting.empty());
    m_waitingCaption->setObjectName(waiting.empty() ? QString() : waitingKey);
    // Waiting rows stand below the caption: after the cart's rows, spare ones too, and it.
    bindAll(m_waitingRows, waiting, waitingKey + QLatin1Char('-'), true, int(m_rows.size()) + 1);
    // The scroller learns the rows' new height now: it follows a resize of them, not a row
    // shown or added inside.
    m_list->invalidate();
    m_scroller->setWidgetResizable(true);
    if (touched >= 0)
        _keepInView(touched);
}

void ReceiptPane::renderLine(int position)
{
    const Till &till = m_state.till();
    if (position < 0 || size_t(position) >= till.lines().size()
        || size_t(position) >= m_rows.size()) {
        renderLines(position);
        return;
    }
    _bind(*m_rows[size_t(position)], till.lines()[size_t(position)],
        lineKey + QString::number(position), position, !till.locked());
    _keepInView(position);
}

void ReceiptPane::_keepInView(int position)
{
    if (position < 0 || size_t(position) >= m_rows.size())
        return;
    // Once the rows are laid out: a row added just now has no place yet.
    QPointer<QWidget> row = m_rows[size_t(position)]->widget;
    QTimer::singleShot(0, this, [this, row] {
        if (!row || !row->isVisible())
            return;
        m_scroller->setWidgetResizable(true);
        m_scroller->ensureWidgetVisible(row, 0, 0);
    });
}

void ReceiptPane::renderTotals()
{
    const bool locked = m_state.paneLocked();
    _showLocked(locked);
    const Till &till = m_state.till();
    const bool selling = !locked && m_state.canSell();
    const bool hasLines = !till.lines().empty();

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
    m_hold->setEnabled(!till.locked());
    m_clear->setEnabled(!till.locked());

    // The options stay built while the cart empties and fills again: a scan adds no pills.
    const bool options = selling && hasLines;
    if (options) {
        const QString key = _optionsKey();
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
        if (quote)
            content.amount = format::money(quote->totalRial, unit, false);
        content.unit = unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال");
        content.amountKey = QStringLiteral("till-total");
        // A cart without its price yet: the sale button waits for it, and says why here.
        content.working = hasLines && (!quote || till.quoting());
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
    if (!selling)
        return;
    QString methodsKey = till.method() + QLatin1Char(' ') + QString::number(till.locked());
    for (const PayMethod &method : m_state.methods())
        methodsKey += QLatin1Char(' ') + method.key + QLatin1Char(':') + method.label;
    if (methodsKey != m_methodsDrawn) {
        m_methodsDrawn = methodsKey;
        setHeld(m_methods, _methods());
    }
    m_tender->showFor(till.method() == QLatin1String("cash") && till.quote() && hasLines
            ? std::optional(till.quote()->totalRial)
            : std::nullopt);
    // A cash sale handed less than its total is not recorded: the button says what is missing.
    const std::optional<qint64> missing = m_state.tenderShort();
    m_sell->setText(till.selling() ? QStringLiteral("در حال ثبت…")
            : missing
            ? QStringLiteral("هنوز %1 کم است").arg(format::money(*missing, m_state.unit()))
            : QStringLiteral("ثبت فروش   F9"));
    m_sell->setEnabled(hasLines && !till.selling() && !till.quoting() && !missing);
    m_sell->update();
}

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

QString ReceiptPane::_optionsKey() const
{
    const Till &till = m_state.till();
    const PosSetup &setup = *till.setup();
    QStringList key {QString::number(till.locked()), QString::number(setup.discountAllowed),
        QString::number(till.discountPercent().value_or(-1)), QString::number(till.discountRial()),
        m_state.unit(), setup.sellerLabel, QString::number(till.sellerId().value_or(-1)),
        till.method(), QString::number(till.cashAccountId().value_or(-1)),
        QString::number(till.bankAccountId().value_or(-1)),
        QString::number(till.terminalId().value_or(-1))};
    for (const auto *options :
        {&setup.sellers, &setup.cashAccounts, &setup.bankAccounts, &setup.terminals}) {
        for (const Option &option : *options)
            key << QString::number(option.id) + QLatin1Char(':') + option.name;
        key << QStringLiteral("|");
    }
    return key.join(QLatin1Char(' '));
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

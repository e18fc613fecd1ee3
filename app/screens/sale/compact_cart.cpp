/*
 * Builds the narrow till's scrolled cart column and keeps it in step with SaleScreenState. render
 * binds reusable per-line cards to the till's lines and to the goods waiting for the sale that is
 * out. It rebuilds the choices and totals panels only when a string key of what they show changes.
 * _card creates cards on demand; they are kept in m_cards or m_waitingCards and hidden as spares
 * when lines go away. Card buttons read the card's current line when pressed and call back into
 * the state. _options and _destination build the customer, discount, seller, method and
 * destination choices.
 */
#include "compact_cart.h"

#include "api/till.h"
#include "async.h"
#include "compact_layout.h"
#include "desktop/walk_in.h"
#include "format.h"
#include "options_key.h"
#include "sale_state.h"
#include "ui/bare.h"
#include "ui/colors.h"
#include "ui/icon_tile.h"
#include "ui/info_row.h"
#include "ui/list_group.h"
#include "ui/panel.h"
#include "ui/step_button.h"
#include "ui/tappable.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"
#include "ui/zv_card.h"
#include "ui/zv_row.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Price times quantity, rounded through format::clampedRound; for example 12500 rial at quantity
// 2.5 gives 31250.
qint64 lineTotal(const CartLine &line)
{
    return format::clampedRound(double(line.item.priceRial) * line.qty);
}

// A choice chip: brand-filled with white bold text when chosen, outlined otherwise.
class Chip : public Tappable
{
public:
    // A child label that ignores the mouse draws the text, so taps reach the Tappable. The
    // button's own text and checked state still carry the label and the choice.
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
    // Width follows the label and its 14-pixel side margins; height is fixed at 36.
    QSize sizeHint() const override { return {layout()->sizeHint().width(), 36}; }

protected:
    // When chosen, both colours are brand; otherwise white with the line colour. Either way the
    // value 18 goes with them.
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
    // The count per row is fixed, so chip i lands at row i / 3, column i % 3. Seven chips fill
    // rows 0 and 1 and put one chip in row 2.
    constexpr int perRow = 3;
    for (int i = 0; i < chips.size(); ++i)
        grid->addWidget(chips[i], i / perRow, i % perRow);
    return box;
}

} // namespace

// The widgets of one line's card, kept while the cart lives and bound to a line again on change.
struct CompactCart::Card
{
    ZvCard *card = nullptr;
    QLabel *name = nullptr;
    QLabel *each = nullptr;
    QLabel *total = nullptr;
    _StepButton *plus = nullptr;
    QPushButton *qty = nullptr;
    _StepButton *minus = nullptr;
    std::optional<CartLine> line; // none while the card is spare
    // Object-name prefix the card last received. Names are set again only when the card's position
    // or prefix changes. Empty while spare.
    QString key;
    // Together with line and unit, this is what was last drawn. _bind compares all three to decide
    // whether a rebind can skip redrawing.
    bool editable = false;
    QString unit;
};

// The column stacks the count, the line cards, the waiting caption and cards, the choices and
// totals holders, then a stretch that keeps everything at the top.
CompactCart::CompactCart(SaleScreenState &state, QWidget *over, QWidget *parent)
    : QScrollArea(parent)
    , m_state(state)
    , m_over(over)
{
    setObjectName(CompactLayout::cartKey);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);
    m_count = textLabel(QString(), TextStyle::subtitle, std::nullopt, content);
    m_count->setObjectName(CompactLayout::countKey);
    column->addWidget(m_count);
    // Each call appends one more card box to the column in order. It is called for the lines
    // first, then for the waiting goods, which fixes their order.
    const auto box = [content, column] {
        auto *widget = new QWidget(content);
        auto *cards = new QVBoxLayout(widget);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(10);
        column->addWidget(widget);
        return widget;
    };
    m_lines = box();
    // While a sale is out, its lines stay as sent; goods scanned meanwhile wait below them.
    m_waitingCaption = textLabel(QStringLiteral("منتظر جواب فروش قبلی؛ بعد از آن در سبد بعدی"),
        TextStyle::caption, strongColor(Tone::warning), content);
    column->addWidget(m_waitingCaption);
    m_waiting = box();
    // Empty holders; render fills them through setHeld.
    m_options = bareHolder(content);
    column->addWidget(m_options);
    m_totals = bareHolder(content);
    column->addWidget(m_totals);
    column->addStretch(1);
    setWidget(content);
}

CompactCart::~CompactCart() = default;

void CompactCart::render(int touched)
{
    const Till &till = m_state.till();
    m_count->setText(
        QStringLiteral("%1 اقلام").arg(format::groupDigits(qint64(till.lines().size()))));
    // Cart lines are editable only while the till is unlocked. Waiting goods get their own name
    // prefix and are passed as editable.
    _bind(m_cards, static_cast<QVBoxLayout *>(m_lines->layout()), till.lines(),
        CompactLayout::lineKey, !till.locked());
    m_waitingCaption->setVisible(!till.waiting().empty());
    m_waiting->setVisible(!till.waiting().empty());
    _bind(m_waitingCards, static_cast<QVBoxLayout *>(m_waiting->layout()), till.waiting(),
        QStringLiteral("compact-waiting-"), true);

    // The choices and the totals are built again only when what they show has changed.
    const bool options = m_state.canSell();
    // optionsKey summarizes what the choices show. When the state can sell and the key differs
    // from the one last drawn, the panel is rebuilt. When the state cannot sell, the panel is
    // hidden and its key is left as it was.
    if (options) {
        const QString key = optionsKey(m_state);
        if (key != m_optionsDrawn) {
            m_optionsDrawn = key;
            setHeld(m_options, _options());
        }
    }
    m_options->setVisible(options);
    const std::optional<Quote> &quote = till.quote();
    // Joins the four quote amounts and the unit. Without a quote the key is empty, and setHeld
    // receives null, which clears the panel.
    const QString totals = quote ? QStringLiteral("%1 %2 %3 %4 %5")
                                       .arg(quote->subtotalRial)
                                       .arg(quote->extraRial)
                                       .arg(quote->vatRial)
                                       .arg(quote->totalRial)
                                       .arg(m_state.unit())
                                 : QString();
    if (totals != m_totalsDrawn) {
        m_totalsDrawn = totals;
        setHeld(m_totals, quote ? _totals() : nullptr);
    }
    m_totals->setVisible(quote.has_value());

    // The column learns its new height now: the scroller follows a resize of it, not a card
    // shown or added inside.
    widget()->layout()->invalidate();
    setWidgetResizable(true);
    // Only an index within the bound line cards scrolls. -1, or an index past m_cards, stops here.
    if (touched < 0 || size_t(touched) >= m_cards.size())
        return;
    // Once the cards are laid out: a card added just now has no place yet.
    QPointer<QWidget> card = m_cards[size_t(touched)]->card;
    QTimer::singleShot(0, this, [this, card] {
        if (card && card->isVisible())
            ensureWidgetVisible(card, 0, 12);
    });
}

// Walks lines and cards in step. A missing card is created and appended to the column. Card i
// takes the name prefix + i, with suffixes on its parts; for example, card 2 gets prefix + "2" and
// prefix + "2-name". A card that already shows the same item, quantity, editability and unit is
// left untouched.
void CompactCart::_bind(std::vector<std::unique_ptr<Card>> &cards, QVBoxLayout *column,
    const std::vector<CartLine> &lines, const QString &prefix, bool editable)
{
    const QString unit = m_state.unit();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == cards.size()) {
            cards.push_back(_card(column->parentWidget()));
            column->addWidget(cards.back()->card);
        }
        Card &card = *cards[i];
        const CartLine &line = lines[i];
        const QString key = prefix + QString::number(i);
        if (card.key != key) {
            card.key = key;
            card.card->setObjectName(key);
            card.name->setObjectName(key + QStringLiteral("-name"));
            card.total->setObjectName(key + QStringLiteral("-total"));
            card.plus->setObjectName(key + QStringLiteral("-add"));
            card.qty->setObjectName(key + QStringLiteral("-qty"));
            card.minus->setObjectName(key + QStringLiteral("-remove"));
        }
        card.card->setVisible(true);
        // The skip needs an earlier line: a spare or new card always gets drawn.
        if (card.line && card.line->item == line.item && card.line->qty == line.qty
            && card.editable == editable && card.unit == unit)
            continue;
        card.line = line;
        card.editable = editable;
        card.unit = unit;
        card.name->setText(line.item.name);
        card.each->setText(
            QStringLiteral("هر عدد %1").arg(format::money(line.item.priceRial, unit)));
        card.total->setText(format::money(lineTotal(line), unit));
        card.plus->setEnabled(editable);
        card.qty->setText(format::qty(line.qty));
        card.qty->setEnabled(editable);
        // At quantity one or less the minus shows the delete icon; above one it shows the remove
        // icon.
        card.minus->setIcon(line.qty <= 1 ? QStringLiteral("delete") : QStringLiteral("remove"));
        card.minus->setEnabled(editable);
    }
    // Spare cards wait hidden and nameless for the next line.
    for (size_t i = lines.size(); i < cards.size(); ++i) {
        Card &card = *cards[i];
        // A spare that was already cleared is skipped, so a card is hidden and stripped of its
        // names only once. After that, lookups by name find live lines only.
        if (!card.line)
            continue;
        card.card->hide();
        card.line.reset();
        card.key.clear();
        for (QWidget *part : {static_cast<QWidget *>(card.card), static_cast<QWidget *>(card.name),
                 static_cast<QWidget *>(card.total), static_cast<QWidget *>(card.plus),
                 static_cast<QWidget *>(card.qty), static_cast<QWidget *>(card.minus)})
            part->setObjectName(QString());
    }
}

// Builds one card's widgets empty; _bind fills them. The lambdas hold the raw Card pointer. The
// object stays at the same address because its unique_ptr only moves within the cards vector.
std::unique_ptr<CompactCart::Card> CompactCart::_card(QWidget *parent)
{
    auto card = std::make_unique<Card>();
    Card *made = card.get();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    made->name = textLabel(QString(), TextStyle::strongBody, std::nullopt, content);
    // Caps the name at two text lines plus 4 pixels.
    made->name->setMaximumHeight(
        made->name->fontMetrics().lineSpacing() * 2 + 4); // two lines at most
    texts->addWidget(made->name);
    made->each = textLabel(QString(), TextStyle::small, std::nullopt, content);
    texts->addWidget(made->each);
    made->total = textLabel(QString(), TextStyle::strongBody, std::nullopt, content);
    texts->addWidget(made->total);
    row->addLayout(texts, 1);

    // The actions read the line the card shows when they are pressed.
    made->plus = new _StepButton(
        QStringLiteral("add"),
        [this, made] {
            // Checked at press time, so a spare card or one showing a locked line does nothing.
            if (made->line && made->editable)
                m_state.step(*made->line, +1);
        },
        true, content);
    row->addWidget(made->plus, 0, Qt::AlignVCenter);
    made->qty = new QPushButton(content);
    made->qty->setProperty("zvButton", buttonLook::text);
    made->qty->setProperty("zvSize", "compact");
    made->qty->setFixedWidth(48);
    connect(made->qty, &QPushButton::clicked, this, [this, made] {
        // Checks only that a line is bound; _bind disables this button when the card is not
        // editable.
        if (made->line)
            spawn(m_state.editQty(*made->line, m_over));
    });
    row->addWidget(made->qty, 0, Qt::AlignVCenter);
    made->minus = new _StepButton(
        QStringLiteral("remove"),
        [this, made] {
            if (made->line && made->editable)
                m_state.step(*made->line, -1);
        },
        false, content);
    row->addWidget(made->minus, 0, Qt::AlignVCenter);

    // The card wraps the row content and is parented to the column's widget; _bind adds this
    // pointer to the layout.
    made->card = new ZvCard(content, 14, Qt::white, parent);
    return card;
}

QWidget *CompactCart::_options()
{
    const Till &till = m_state.till();
    // Dereferences the setup, so it must run only when the till has one loaded.
    const PosSetup &setup = *till.setup();
    // The cart that is out for sale keeps its choices.
    const bool open = !till.locked();
    // While the till is locked, every action becomes an empty function, leaving the rows and chips
    // inert.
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
    customerRow->setObjectName(CompactLayout::customerKey);
    rows << customerRow;
    if (setup.discountAllowed) {
        ZvRow::Options discount;
        discount.trailing = QStringLiteral("—");
        // A percent discount wins and shows in Persian digits with a percent sign. Otherwise a
        // rial discount of at least 1 shows as money. Otherwise the dash stays.
        if (const std::optional<double> percent = till.discountPercent())
            discount.trailing = format::faDigits(QString::number(*percent)) + QStringLiteral("٪");
        else if (till.discountRial() >= 1)
            discount.trailing = format::money(till.discountRial(), m_state.unit());
        discount.onTap = tap([this] { spawn(m_state.editDiscount(m_over)); });
        auto *discountRow = new ZvRow(new IconTile(QStringLiteral("local_offer"), Tone::brand, 40),
            QStringLiteral("تخفیف"), std::move(discount));
        discountRow->setObjectName(CompactLayout::discountKey);
        rows << discountRow;
    }
    column->addWidget(new ListGroup(rows));

    // The seller panel appears only when the setup lists sellers. A chip is chosen when its id
    // matches the till's seller.
    if (!setup.sellers.empty()) {
        QList<QWidget *> chips;
        for (const Option &seller : setup.sellers) {
            auto *chip = new Chip(seller.name, till.sellerId() == seller.id,
                tap([this, id = seller.id] { m_state.chooseSeller(id); }), nullptr);
            chip->setObjectName(CompactLayout::sellerKey + QString::number(seller.id));
            chips << chip;
        }
        column->addWidget(new ::Panel(chipRows(chips), setup.sellerLabel));
    }

    QList<QWidget *> chips;
    // One chip per method the state offers. The chip whose key equals the till's method is chosen.
    // The destination for that method sits below the chips.
    for (const PayMethod &method : m_state.methods()) {
        auto *chip = new Chip(method.label, till.method() == method.key,
            tap([this, key = method.key] { m_state.setMethod(key); }), nullptr);
        chip->setObjectName(CompactLayout::methodKey + method.key);
        chips << chip;
    }
    auto *methods = new QWidget;
    auto *methodColumn = new QVBoxLayout(methods);
    methodColumn->setContentsMargins(0, 0, 0, 0);
    methodColumn->setSpacing(12);
    methodColumn->addWidget(chipRows(chips));
    if (QWidget *destination = _destination())
        methodColumn->addWidget(destination);
    column->addWidget(new ::Panel(methods, QStringLiteral("روش دریافت")));
    return box;
}

// Picks the target list by method: cash uses cash accounts, card or bank transfer use bank
// accounts, and pos uses terminals. Any other method, or an empty list, gives no widget. A single
// target is shown as a plain row; two or more give a combo box.
QWidget *CompactCart::_destination()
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
        row->setObjectName(CompactLayout::destinationKey);
        return row;
    }
    auto *box = new QWidget;
    box->setObjectName(CompactLayout::destinationKey);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(textLabel(label, TextStyle::label));
    auto *choice = new QComboBox(box);
    choice->setObjectName(CompactLayout::destinationKey + QStringLiteral("-choice"));
    choice->setPlaceholderText(QStringLiteral("انتخاب کنید"));
    for (const Option &target : *targets)
        choice->addItem(target.name, target.id);
    // With no chosen id, or one not in the list, findData yields -1 and the placeholder shows.
    choice->setCurrentIndex(chosen ? choice->findData(*chosen) : -1);
    choice->setEnabled(!till.locked());
    // activated fires only on a user choice, so setting the current index above does not call
    // chooseDestination.
    QObject::connect(choice, &QComboBox::activated, this, [this, choice](int index) {
        m_state.chooseDestination(choice->itemData(index).toLongLong());
    });
    column->addWidget(choice);
    return box;
}

QWidget *CompactCart::_totals()
{
    // Dereferences the quote; render calls this only when one exists.
    const Quote &quote = *m_state.till().quote();
    const QString unit = m_state.unit();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new InfoRow(QStringLiteral("جمع کالاها"), format::money(quote.subtotalRial, unit)));
    // The discount row appears only for an extra of at least 1 rial, shown negated in the danger
    // colour. The VAT row appears only when VAT is above zero.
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
    // The payable value label gets its own object name, so the total can be found by name.
    total->valueLabel()->setObjectName(CompactLayout::totalsKey + QStringLiteral("-total"));
    column->addWidget(total);
    auto *panel = new ::Panel(box);
    panel->setObjectName(CompactLayout::totalsKey);
    return panel;
}

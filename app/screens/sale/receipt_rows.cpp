/*
 * Shows the cart's lines and, below a warning caption, the goods waiting while a sale is out, each
 * as a reused Row. render binds the state's lines to rows that _row makes on demand and _bind
 * fills, hides spare rows, and asks _keepInView to scroll to a touched row. renderLine rebinds a
 * single row in place. Rows are never destroyed while the widget lives, so a cart that shrinks
 * leaves hidden spares for the next lines.
 */
#include "receipt_rows.h"

#include "api/till.h"
#include "async.h"
#include "format.h"
#include "receipt_pane.h"
#include "sale_state.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/step_button.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The columns of a cart row.
constexpr int rowGap = 10;
// The column widths are shared by the heads and every row, so they line up.
constexpr int numberWidth = 18;
constexpr int stepWidth = 34;
constexpr int qtyWidth = 44;
// The stepper covers both step buttons, the quantity and the two gaps between them: 34*2 + 44 +
// 10*2 = 132, the width of the heads' quantity column.
constexpr int stepperWidth = stepWidth * 2 + qtyWidth + rowGap * 2;
constexpr int totalWidth = 104;

qint64 lineTotal(const CartLine &line)
{
    // Price times quantity, rounded by clampedRound; 12500 rial times 3 gives 37500.
    return format::clampedRound(double(line.item.priceRial) * line.qty);
}

} // namespace

// The widgets of one cart row, kept while the pane lives and bound to a line again on change.
struct ReceiptRows::Row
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
    // The object-name prefix the row carries; empty while the row is spare.
    QString key;
    // Whether the steppers act; it is also compared in _bind so that a change to it redraws the
    // row.
    bool editable = false;
    // The unit the row last drew its amounts in, so switching units redraws them.
    QString unit;
};

ReceiptRows::ReceiptRows(SaleScreenState &state, QWidget *over, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_over(over)
{
    // Lines: the heads over the rows, or the empty cart's line.
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    m_heads = new QWidget(this);
    auto *heads = new QHBoxLayout(m_heads);
    heads->setContentsMargins(0, 0, 0, 0);
    heads->setSpacing(rowGap);
    // A width of 0 makes the label stretch, which is used for the name column; the other heads are
    // fixed to the rows' widths.
    const auto head = [&](const QString &text, int width, Qt::Alignment align) {
        QLabel *label
            = textLabel(text, TextStyle::caption, QColor::fromRgb(colors::muted), m_heads);
        label->setAlignment(align);
        if (width > 0)
            label->setFixedWidth(width);
        heads->addWidget(label, width > 0 ? 0 : 1);
    };
    // This spacer matches the rows' number column.
    heads->addSpacing(numberWidth);
    head(QStringLiteral("کالا"), 0, Qt::AlignLeading);
    head(QStringLiteral("تعداد"), stepperWidth, Qt::AlignCenter);
    head(QStringLiteral("جمع"), totalWidth, Qt::AlignTrailing);
    lines->addWidget(m_heads);
    m_scroller = new QScrollArea(this);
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
    // The stretch comes last to keep the rows at the top; cart rows go before the caption and
    // waiting rows after it.
    m_list->addStretch(1);
    m_scroller->setWidget(rows);
    lines->addWidget(m_scroller, 1);
    auto *empty = textLabel(QStringLiteral("سبد خالی است. کالا را جستجو یا اسکن کنید."),
        TextStyle::body, QColor::fromRgb(colors::muted), this);
    empty->setObjectName(ReceiptPane::emptyKey);
    empty->setAlignment(Qt::AlignCenter);
    // The empty label sits beside the heads and the scroller; render shows either it or them.
    lines->addWidget(empty, 1);
    m_empty = empty;
}

ReceiptRows::~ReceiptRows() = default;

// Returns the row at `at` when it is already made; otherwise it builds one, inserts its widget at
// `insertAt` in the list and appends it. render asks for 0, 1, 2 in order, so a new row is always
// the next index.
ReceiptRows::Row *ReceiptRows::_row(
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
            // A spare row, which has no line, or a row that is not editable ignores the press.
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
        // Opens the state's quantity editor over `over` for the line the row shows.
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

// The row is renamed and renumbered only when its key changes. The rest is skipped when item,
// quantity, editable and unit all match what is drawn. In either case the row is shown.
void ReceiptRows::_bind(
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
        // The number is position + 1, so position 0 shows 1; it changes only with the key, which
        // holds the position.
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
    // At a quantity of 1 or less, the minus shows the delete icon in place of remove.
    row.minus->setIcon(line.qty <= 1 ? QStringLiteral("delete") : QStringLiteral("remove"));
    row.minus->setEnabled(editable);
    row.total->setText(format::money(lineTotal(line), unit));
}

void ReceiptRows::render(int touched)
{
    const Till &till = m_state.till();
    const std::vector<CartLine> &lines = till.lines();
    const std::vector<CartLine> &waiting = till.waiting();
    // The heads and scroller show when either list has lines; the empty label shows only when both
    // are empty.
    const bool empty = lines.empty() && waiting.empty();
    m_heads->setVisible(!empty);
    m_scroller->setVisible(!empty);
    m_empty->setVisible(lines.empty() && waiting.empty());
    m_empty->setObjectName(empty ? ReceiptPane::emptyKey : QString());
    // Cart rows are editable unless till.locked; waiting rows are always passed true.
    const bool editable = !till.locked();
    const auto bindAll
        = [this](std::vector<std::unique_ptr<Row>> &rows, const std::vector<CartLine> &shown,
              const QString &prefix, bool editable, int base) {
              // `base` offsets where each row's widget goes in the list: 0 for cart rows, and past
              // the caption for waiting rows.
              for (size_t i = 0; i < shown.size(); ++i) {
                  Row *row = _row(rows, i, base + int(i));
                  _bind(*row, shown[i], prefix + QString::number(i), int(i), editable);
              }
              // Spare rows wait hidden and nameless for the next line.
              for (size_t i = shown.size(); i < rows.size(); ++i) {
                  Row &row = *rows[i];
                  // Rows that are already spare are skipped, so each row is hidden and renamed
                  // only once.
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
    // With three cart rows ever made, the caption sits at index 3 and the waiting rows are placed
    // from index 4.
    bindAll(m_rows, lines, ReceiptPane::lineKey, editable, 0);
    m_waitingCaption->setVisible(!waiting.empty());
    m_waitingCaption->setObjectName(waiting.empty() ? QString() : ReceiptPane::waitingKey);
    // Waiting rows stand below the caption: after the cart's rows, spare ones too, and it.
    bindAll(m_waitingRows, waiting, ReceiptPane::waitingKey + QLatin1Char('-'), true,
        int(m_rows.size()) + 1);
    // The scroller learns the rows' new height now: it follows a resize of them, not a row
    // shown or added inside.
    m_list->invalidate();
    m_scroller->setWidgetResizable(true);
    if (touched >= 0)
        _keepInView(touched);
}

void ReceiptRows::renderLine(int position)
{
    const Till &till = m_state.till();
    // A position outside the lines or the made rows falls back to a full render with that position
    // as touched, for example a new line at the end whose row does not exist yet.
    if (position < 0 || size_t(position) >= till.lines().size()
        || size_t(position) >= m_rows.size()) {
        render(position);
        return;
    }
    _bind(*m_rows[size_t(position)], till.lines()[size_t(position)],
        ReceiptPane::lineKey + QString::number(position), position, !till.locked());
    _keepInView(position);
}

void ReceiptRows::_keepInView(int position)
{
    if (position < 0 || size_t(position) >= m_rows.size())
        return;
    // Once the rows are laid out: a row added just now has no place yet.
    QPointer<QWidget> row = m_rows[size_t(position)]->widget;
    // Deferred to the next turn of the event loop; the QPointer turns a row deleted meanwhile into
    // a no-op.
    QTimer::singleShot(0, this, [this, row] {
        if (!row || !row->isVisible())
            return;
        // A row already whole in view, inside rows laid out, needs no scroller measured again.
        m_list->activate();
        // The row's rectangle in the viewport's coordinates.
        const QRect shown(row->mapTo(m_scroller->viewport(), QPoint(0, 0)), row->size());
        if (row->parentWidget()->rect().contains(row->geometry())
            && m_scroller->viewport()->rect().contains(shown))
            return;
        m_scroller->setWidgetResizable(true);
        // Zero margins scroll just far enough to bring the row's edges into view.
        m_scroller->ensureWidgetVisible(row, 0, 0);
    });
}

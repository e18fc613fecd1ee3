/*
 * Shows a paged, searchable list of sales invoices beside a preview of the chosen one, and starts
 * printing or opening that invoice. All state lives in members: rows, pages loaded, loading,
 * error, selection, detail and printing. Each change ends in _render, which rebuilds the rows
 * page, the list state and the preview from that state instead of patching widgets. _load fetches
 * pages, and a generation counter lets only the newest request land. _pick fetches the detail of a
 * tapped row, _details hands an invoice to the opener and then reloads and reselects it, and both
 * print actions run through _job.
 */
#include "invoices_section.h"

#include "api/docs.h"
#include "api/session.h"
#include "async.h"
#include "desktop/parts/desk_card.h"
#include "desktop/parts/receipt_paper.h"
#include "desktop/printing.h"
#include "desktop/receipt.h"
#include "desktop/store.h"
#include "format.h"
#include "ui/bare.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/spinner.h"
#include "ui/status_chip.h"
#include "ui/tappable.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Fixed widths shared by the head and every row through columns(), so the head's labels line up
// with each row's cells; changing one width moves both.
constexpr int searchWidth = 340;
constexpr int previewWidth = 400;
constexpr int paperWidth = 280;
constexpr int numberWidth = 80;
constexpr int dateWidth = 110;
constexpr int amountWidth = 130;
constexpr int statusWidth = 110;
constexpr int columnGap = 16;
constexpr QRgb selectedFill = 0xFFE8F5EE;

// "paid" gives success and the three void or cancel spellings give danger; any other status,
// including one the service adds later, falls to warning.
Tone listTone(const QString &status)
{
    if (status == QLatin1String("paid"))
        return Tone::success;
    if (status == QLatin1String("void") || status == QLatin1String("voided")
        || status == QLatin1String("cancelled"))
        return Tone::danger;
    return Tone::warning;
}

// An invoice with no number falls back to its id, so a print job name never ends empty; for
// example, id 42 with no number gives "42".
QString numberOrId(const InvoiceSummary &invoice)
{
    return invoice.number.value_or(QString::number(invoice.id));
}

// Drops the holder's child; the tap that brought us here may be running inside it.
void replaceChild(QWidget *holder, QWidget *child)
{
    QLayout *layout = holder->layout();
    // takeAt(0) is repeated until the layout is empty; each widget is hidden at once but deleted
    // only later, so a handler still on the stack keeps its widget alive until control returns to
    // the event loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    // The holder must already have a layout; the constructor gives both holders a bareColumn
    // before the first _render.
    layout->addWidget(child);
    child->show();
}

// A row of the table: a tap target whose fill marks the chosen invoice.
class InvoiceRow : public Tappable
{
public:
    // The selection is fixed when the row is made; a new selection shows because _render builds
    // fresh rows, not by changing this one.
    InvoiceRow(bool selected, std::function<void()> onTap, QWidget *parent)
        : Tappable(std::move(onTap), parent)
        , m_selected(selected)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    Look look() const override
    {
        // Only the fill follows the selection; the other two values stay the same for every row.
        return {m_selected ? QColor::fromRgb(selectedFill) : QColor(Qt::white), Qt::transparent, 0};
    }

private:
    bool m_selected;
};

// The columns from the start side: number, date, customer (the rest), amount, a gap, status.
QHBoxLayout *columns(QWidget *row, QWidget *number, QWidget *date, QWidget *customer,
    QWidget *amount, QWidget *status)
{
    // The layout is set on the row itself; the head and the data rows both come through here,
    // which is what keeps their columns aligned.
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(8);
    number->setFixedWidth(numberWidth);
    date->setFixedWidth(dateWidth);
    amount->setFixedWidth(amountWidth);
    line->addWidget(number);
    line->addWidget(date);
    // Customer is the only stretching column, so it alone takes up any change in width.
    line->addWidget(customer, 1);
    line->addWidget(amount);
    line->addSpacing(columnGap);
    // Status sits in a fixed-width box after a leading stretch, so chips of any width end flush at
    // the box's end and the column keeps its width.
    auto *statusBox = new QWidget(row);
    statusBox->setFixedWidth(statusWidth);
    auto *statusLine = new QHBoxLayout(statusBox);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->addStretch(1);
    statusLine->addWidget(status);
    line->addWidget(statusBox);
    return line;
}

// No wrapping, and transparent to the mouse, so a tap on any cell falls through to the InvoiceRow
// tap target underneath.
QLabel *cell(const QString &text, TextStyle style, QWidget *parent, bool end = false)
{
    QLabel *label = textLabel(text, style, std::nullopt, parent);
    label->setWordWrap(false);
    label->setAlignment((end ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

InvoicesSection::InvoicesSection(
    Session &session, TillPrefs &prefs, QString unit, OpenInvoice open, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_prefs(prefs)
    , m_unit(std::move(unit))
    , m_open(std::move(open))
    , m_search(new QLineEdit(this))
    , m_rowsScroller(bareScroller(this))
    , m_listState(new QWidget(this))
    , m_previewHolder(new QWidget(this))
{
    setObjectName(QStringLiteral("invoices-section"));
    // Each user edit restarts the single-shot timer, so page 1 is fetched once typing pauses for
    // searchDelayMs rather than once per key.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(searchDelayMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { spawn(_load(true)); });

    m_search->setObjectName(searchKey);
    m_search->setPlaceholderText(QStringLiteral("شماره فاکتور یا نام مشتری"));
    m_search->setFixedWidth(searchWidth);
    m_search->addAction(icons::icon(QStringLiteral("search"), QColor::fromRgb(colors::muted)),
        QLineEdit::LeadingPosition);
    // textEdited fires only for the user's edits, not for setText, so setting the text in code
    // starts no search.
    connect(m_search, &QLineEdit::textEdited, this, [this] { m_debounce.start(); });

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    auto *start = new QWidget(this);
    auto *startColumn = bareColumn(start, 12);
    startColumn->addWidget(m_search, 0, Qt::AlignLeading);
    auto *table = new QWidget(start);
    auto *tableColumn = bareColumn(table, 0);
    tableColumn->addWidget(_tableHead());
    // The row scroller and the list state share the table with equal stretch; _render makes
    // exactly one of them visible.
    tableColumn->addWidget(m_rowsScroller, 1);
    tableColumn->addWidget(m_listState, 1);
    bareColumn(m_listState, 0);
    startColumn->addWidget(new DeskCard(table, 0, 16, start), 1);
    line->addWidget(start, 1);
    m_previewHolder->setObjectName(previewKey);
    auto *previewCard = new DeskCard(m_previewHolder, 16, 16, this);
    previewCard->setFixedWidth(previewWidth);
    line->addWidget(previewCard);
    bareColumn(m_previewHolder, 0);

    // The first render draws the empty list and the no-selection hint; _load renders again at once
    // with the spinner.
    _render();
    spawn(_load(true));
}

QCoro::Task<> InvoicesSection::_load(bool reset)
{
    // After each await, the QPointer tells whether the section was destroyed in the meantime.
    QPointer<InvoicesSection> self(this);
    // Every call takes a new generation; an earlier call that resumes later sees a different
    // number and drops its reply, so a slow search for old text cannot overwrite newer results.
    const int generation = ++m_generation;
    if (reset)
        m_pages = 0;
    m_loading = true;
    // Clearing the error and rendering shows the spinner when there are no rows; existing rows
    // stay, with the older button disabled.
    m_error.reset();
    _render();
    // After three pages a plain load asks for page 4, while reset zeroes the count first and so
    // asks for page 1.
    const int page = m_pages + 1;
    // The text is read when the request is sent, so the reply matches what was asked for.
    const QString search = m_search->text();
    std::optional<InvoicePage> reply;
    std::optional<QString> error;
    try {
        reply = co_await invoices::page(m_session, page, search);
    } catch (const ApiException &failure) {
        error = failure.message;
    } catch (const json::FormatError &) {
        // An unreadable page is not used, and nothing is said about it.
    }
    if (!self || generation != m_generation)
        co_return;
    // Rows and the page count change only when a page actually arrived; a reset clears the old
    // rows only at that point, so they stay on screen until the replacement is in hand.
    if (reply) {
        if (reset)
            m_rows.clear();
        m_rows.insert(m_rows.end(), reply->invoices.begin(), reply->invoices.end());
        m_more = reply->hasMore;
        ++m_pages;
    }
    // An error is shown only through _listState, which is visible only while there are no rows; a
    // FormatError leaves it empty.
    m_error = error;
    m_loading = false;
    _render();
}

// The summary is taken by value, so it outlives the row that was tapped; every render rebuilds the
// rows.
QCoro::Task<> InvoicesSection::_pick(InvoiceSummary summary)
{
    QPointer<InvoicesSection> self(this);
    const qint64 id = summary.id;
    // Selecting and dropping the old detail before the await makes the tapped row fill and the
    // preview show a spinner while the detail loads.
    m_selected = id;
    m_detail.reset();
    _render();
    try {
        InvoiceDetail detail = co_await invoices::detail(m_session, id);
        // If another row was tapped during the await, m_selected no longer matches and this reply
        // is dropped; the later pick renders its own.
        if (!self || m_selected != id)
            co_return;
        m_detail = std::move(detail);
        _render();
    } catch (const ApiException &failure) {
        // The detail stays empty on failure, so the preview keeps its spinner beside the message.
        if (self)
            showMessageBar(this, failure.message);
    } catch (const json::FormatError &) {
        // The preview keeps waiting until another invoice is chosen.
    }
}

QCoro::Task<> InvoicesSection::_details(qint64 id, bool pay)
{
    QPointer<InvoicesSection> self(this);
    // Waits until the opener closes, since a return, void or payment made there can change the
    // list.
    co_await m_open(id, pay);
    if (!self)
        co_return;
    co_await _load(true);
    if (!self)
        co_return;
    // The invoice is picked again only if it is among the reloaded first page's rows; otherwise
    // nothing is picked.
    const auto found = std::find_if(
        m_rows.begin(), m_rows.end(), [id](const InvoiceSummary &row) { return row.id == id; });
    if (found != m_rows.end())
        co_await _pick(*found);
}

ReceiptData InvoicesSection::_receipt(const InvoiceDetail &detail) const
{
    // Without a profile, the receipt gets no name and a fixed fallback shop name.
    const std::optional<Profile> &profile = m_session.profile();
    return ReceiptData::fromInvoice(detail,
        profile ? std::optional<QString>(profile->name) : std::nullopt,
        profile ? profile->shopName : QStringLiteral("زلورا"));
}

QCoro::Task<> InvoicesSection::_job(std::function<QCoro::Task<bool>()> job)
{
    QPointer<InvoicesSection> self(this);
    // Raising the flag and rendering before the job rebuilds every print button disabled; lowering
    // it afterwards re-enables them, unless the section is gone.
    m_printing = true;
    _render();
    co_await printOrSay(this, std::move(job));
    if (!self)
        co_return;
    m_printing = false;
    _render();
}

void InvoicesSection::_reprint()
{
    // Ignored with no loaded detail or while a job runs, so a double click starts only one print.
    if (!m_detail || m_printing)
        return;
    // Receipt, settings and unit are captured by value, so the job prints what was shown even if
    // the selection or preferences change before it runs; invoice 1024 prints as "receipt-1024".
    const ReceiptData receipt = _receipt(*m_detail);
    const TillSettings settings = m_prefs.values();
    const QString name = QStringLiteral("receipt-") + numberOrId(m_detail->summary);
    const auto job = [receipt, settings, unit = m_unit, name]() -> QCoro::Task<bool> {
        co_return co_await printPdf(receiptPdf(receipt, settings, unit), settings, name);
    };
    spawn(_job(job));
}

void InvoicesSection::_printA4()
{
    if (!m_detail || m_printing)
        return;
    // Unlike the reprint, the PDF comes from the service by id; the lambda keeps only a pointer to
    // the session, which must outlive the job.
    const qint64 id = m_detail->summary.id;
    const TillSettings settings = m_prefs.values();
    const QString name = QStringLiteral("invoice-") + numberOrId(m_detail->summary);
    Session *session = &m_session;
    const auto job = [session, id, settings, name]() -> QCoro::Task<bool> {
        const QByteArray pdf = co_await invoices::pdf(*session, id);
        co_return co_await printPdf(pdf, settings, name, false);
    };
    spawn(_job(job));
}

void InvoicesSection::_render()
{
    // The choice between the scroller and the list state rests on whether there are rows, not on
    // the loading flag.
    const bool listed = !m_rows.empty();
    m_rowsScroller->setVisible(listed);
    m_listState->setVisible(!listed);
    if (listed) {
        // The same scroller keeps its place when a row is chosen or a page is added.
        const int at = m_rowsScroller->verticalScrollBar()->value();
        // takeWidget returns ownership, so the old page must be freed here; deleteLater is used
        // because a row's tap may still be running inside it.
        if (QWidget *old = m_rowsScroller->takeWidget()) {
            old->hide();
            old->deleteLater();
        }
        m_rowsScroller->setWidget(_rowsPage());
        m_rowsScroller->verticalScrollBar()->setValue(at);
    } else {
        replaceChild(m_listState, _listState());
    }
    // The preview is rebuilt on every render, including each page load, so its print buttons
    // always reflect m_printing.
    replaceChild(m_previewHolder, _preview());
}

QWidget *InvoicesSection::_tableHead()
{
    // Built once in the constructor; the unit word is chosen from m_unit, which does not change
    // during the section's life.
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("invoice-head"));
    head->setAutoFillBackground(true);
    QPalette grey = head->palette();
    grey.setColor(QPalette::Window, QColor::fromRgb(colors::softGrey));
    head->setPalette(grey);
    const QColor muted = QColor::fromRgb(colors::muted);
    // The end flag puts the amount and status headings at the trailing edge, matching their cells
    // in each row.
    const auto heading = [&](const QString &text, bool end = false) {
        QLabel *label = cell(text, TextStyle::label, head, end);
        setTextColour(label, muted);
        return label;
    };
    columns(head, heading(QStringLiteral("شماره")), heading(QStringLiteral("تاریخ")),
        heading(QStringLiteral("مشتری")),
        heading(
            QStringLiteral("مبلغ (%1)")
                .arg(m_unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال")),
            true),
        heading(QStringLiteral("وضعیت"), true));
    return head;
}

QWidget *InvoicesSection::_listState()
{
    QWidget *state;
    // Loading wins over an error, so a retry shows the spinner until its reply; the retry always
    // reloads page 1.
    if (m_loading) {
        state = new QWidget;
        auto *centre = new QVBoxLayout(state);
        centre->addWidget(
            new Spinner(QColor::fromRgb(colors::brand), 32, state), 0, Qt::AlignCenter);
    } else if (m_error) {
        state
            = new EmptyState(QStringLiteral("cloud_off"), *m_error, [this] { spawn(_load(true)); });
    } else {
        state = new EmptyState(QStringLiteral("receipt_long"), QStringLiteral("فاکتوری پیدا نشد."));
    }
    state->setObjectName(listStateKey);
    return state;
}

QWidget *InvoicesSection::_rowsPage()
{
    auto *page = new QWidget;
    auto *column = bareColumn(page, 0);
    // A one-pixel divider follows every row, the last one included.
    for (const InvoiceSummary &invoice : m_rows) {
        column->addWidget(_row(invoice));
        auto *divider = new QWidget(page);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette hairline = divider->palette();
        hairline.setColor(QPalette::Window, QColor::fromRgb(colors::line));
        divider->setPalette(hairline);
        column->addWidget(divider);
    }
    // The older button appears only while the last reply said more pages exist, and it is disabled
    // during any load so that one tap asks for one page.
    if (m_more) {
        auto *older = new QPushButton(QStringLiteral("فاکتورهای قدیمی‌تر"), page);
        older->setObjectName(olderKey);
        older->setProperty("zvButton", buttonLook::text);
        older->setEnabled(!m_loading);
        older->setCursor(Qt::PointingHandCursor);
        // Without reset, _load appends page m_pages + 1 after the current rows.
        connect(older, &QPushButton::clicked, this, [this] { spawn(_load()); });
        column->addSpacing(8);
        column->addWidget(older, 0, Qt::AlignHCenter);
        column->addSpacing(8);
    }
    column->addStretch(1);
    return page;
}

QWidget *InvoicesSection::_row(const InvoiceSummary &invoice)
{
    // The row is made without a parent; adding it to the page's column gives it one.
    auto *row = new InvoiceRow(
        m_selected == invoice.id, [this, invoice] { spawn(_pick(invoice)); }, nullptr);
    row->setObjectName(rowKey + QString::number(invoice.id));
    // A missing number shows a dash, a missing date an empty cell, and a missing contact a fixed
    // walk-in label.
    QLabel *number = cell(invoice.number ? format::faDigits(*invoice.number) : QStringLiteral("—"),
        TextStyle::strongBody, row);
    number->setObjectName(QStringLiteral("invoice-number"));
    QLabel *date = cell(format::faDigits(invoice.date.value_or(QString())), TextStyle::body, row);
    // In the stretching column an ElidedLabel shortens long names instead of widening the row.
    auto *customer = new ElidedLabel(invoice.contact.value_or(QStringLiteral("مشتری متفرقه")), row);
    applyText(customer, TextStyle::body);
    customer->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel *amount
        = cell(format::money(invoice.totalRial, m_unit, false), TextStyle::strongBody, row, true);
    auto *status = new StatusChip(invoice.statusLabel, listTone(invoice.status), row);
    status->setObjectName(QStringLiteral("invoice-status"));
    status->setAttribute(Qt::WA_TransparentForMouseEvents);
    columns(row, number, date, customer, amount, status);
    return row;
}

QWidget *InvoicesSection::_preview()
{
    // Nothing chosen gives the hint; chosen but no detail, whether still loading or failed, gives
    // the spinner.
    if (!m_selected) {
        auto *hint = new EmptyState(QStringLiteral("print"),
            QStringLiteral("یک فاکتور را انتخاب کنید تا رسیدش را ببینید و "
                           "دوباره چاپ کنید."));
        return hint;
    }
    if (!m_detail) {
        auto *waiting = new QWidget;
        auto *centre = new QVBoxLayout(waiting);
        centre->addWidget(
            new Spinner(QColor::fromRgb(colors::brand), 32, waiting), 0, Qt::AlignCenter);
        return waiting;
    }
    return _loaded(*m_detail);
}

QWidget *InvoicesSection::_loaded(const InvoiceDetail &detail)
{
    const InvoiceSummary &invoice = detail.summary;
    auto *box = new QWidget;
    auto *column = bareColumn(box, 12);

    auto *heading = new QHBoxLayout;
    // With no number, the title is the type label followed by a space.
    auto *title = new ElidedLabel(invoice.typeLabel + QLatin1Char(' ')
            + (invoice.number ? format::faDigits(*invoice.number) : QString()),
        box);
    title->setObjectName(headingKey);
    applyText(title, TextStyle::subtitle);
    heading->addWidget(title, 1);
    auto *status = new StatusChip(invoice.statusLabel, listTone(invoice.status), box);
    status->setObjectName(QStringLiteral("invoice-preview-status"));
    heading->addWidget(status);
    column->addLayout(heading);

    // The receipt scrolls inside its own tray, so a long receipt does not push the buttons out of
    // the preview card.
    auto *tray = bareScroller(box);
    tray->setObjectName(paperKey);
    // The #name selector confines the rounded background to the tray and keeps it off the widgets
    // inside.
    tray->setStyleSheet(QStringLiteral("QScrollArea#%1 { background: %2; border-radius: 12px; }")
                            .arg(paperKey, QColor::fromRgb(colors::page).name(QColor::HexRgb)));
    auto *sheet = new QWidget;
    auto *sheetColumn = new QVBoxLayout(sheet);
    sheetColumn->setContentsMargins(0, 16, 0, 16);
    // The paper is drawn from the same _receipt data that _reprint prints, so the preview matches
    // the roll.
    sheetColumn->addWidget(
        new ReceiptPaper(_receipt(detail), m_unit, m_prefs.footer(), paperWidth, sheet), 0,
        Qt::AlignHCenter);
    sheetColumn->addStretch(1);
    tray->setWidget(sheet);
    column->addWidget(tray, 1);

    auto *reprint = new QPushButton(QStringLiteral("چاپ مجدد رسید"), box);
    reprint->setObjectName(reprintKey);
    reprint->setProperty("zvButton", buttonLook::filled);
    reprint->setEnabled(!m_printing);
    reprint->setCursor(Qt::PointingHandCursor);
    connect(reprint, &QPushButton::clicked, this, &InvoicesSection::_reprint);
    column->addWidget(reprint);

    auto *more = new QHBoxLayout;
    more->setSpacing(8);
    // The A4 button appears only when the detail's actions allow a PDF.
    if (detail.actions.canPdf) {
        auto *a4 = new QPushButton(QStringLiteral("چاپ A4"), box);
        a4->setObjectName(a4Key);
        a4->setProperty("zvButton", buttonLook::outlined);
        a4->setEnabled(!m_printing);
        a4->setCursor(Qt::PointingHandCursor);
        connect(a4, &QPushButton::clicked, this, &InvoicesSection::_printA4);
        more->addWidget(a4, 1);
    }
    auto *details = new QPushButton(QStringLiteral("مرجوع و ابطال"), box);
    details->setObjectName(detailsKey);
    details->setProperty("zvButton", buttonLook::outlined);
    details->setCursor(Qt::PointingHandCursor);
    const qint64 id = invoice.id;
    connect(details, &QPushButton::clicked, this, [this, id] { spawn(_details(id, false)); });
    more->addWidget(details, 1);
    // What is still owed is settled where it is looked for, not behind "return and void".
    if (const std::optional<SettleDirection> direction
        = Docs::_settleable(invoice, m_session.can(QStringLiteral("payments.create")))) {
        auto *pay
            = new QPushButton(*direction == SettleDirection::receive ? QStringLiteral("دریافت وجه")
                                                                     : QStringLiteral("پرداخت وجه"),
                box);
        pay->setObjectName(payKey);
        pay->setProperty("zvButton", buttonLook::outlined);
        pay->setCursor(Qt::PointingHandCursor);
        // With pay set, the opener goes straight to the payment page; the same reload and reselect
        // follows its close.
        connect(pay, &QPushButton::clicked, this, [this, id] { spawn(_details(id, true)); });
        more->addWidget(pay, 1);
    }
    column->addLayout(more);
    return box;
}

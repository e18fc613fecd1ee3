/*
 * Shows one invoice in a dialog and rebuilds its whole face from state each time something
 * changes. The constructor lays out three holder widgets (bar, content, footer), and _render fills
 * them through setHeld with widgets freshly built by _topBar, _body and _footer from m_detail,
 * m_error and m_sharing. _load and _share are coroutines that change that state, render, await the
 * service, then render again. They check a QPointer after each await because the dialog deletes
 * itself on close. The actions open child screens through _open; reloads come from the journal's
 * settled signal for this invoice id, or from the void sheet's voided signal.
 */
#include "invoice_screen.h"

#include "api/journal.h"
#include "api/session.h"
#include "async.h"
#include "desktop/walk_in.h"
#include "format.h"
#include "payment_screen.h"
#include "platform/registry.h"
#include "platform/sharing.h"
#include "return_screen.h"
#include "ui/bar_title.h"
#include "ui/bare.h"
#include "ui/big_amount.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/figure.h"
#include "ui/fit_line.h"
#include "ui/footer_bar.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/info_row.h"
#include "ui/main_button.h"
#include "ui/message_bar.h"
#include "ui/panel.h"
#include "ui/shortcut.h"
#include "ui/spinner.h"
#include "ui/status_chip.h"
#include "ui/text.h"
#include "ui/tone.h"
#include "ui/zv_card.h"
#include "void_sheet.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Fixed height of the white top bar in pixels; the bar's own layout has no vertical margins, so
// its buttons sit centred in it.
constexpr int barHeight = 64;

// Maps the service's status string to a colour tone; any status other than the three named ones,
// unknown ones included, falls to warning.
Tone statusTone(const QString &status)
{
    if (status == QLatin1String("paid"))
        return Tone::success;
    if (status == QLatin1String("void"))
        return Tone::danger;
    if (status == QLatin1String("draft"))
        return Tone::neutral;
    return Tone::warning;
}

// Empty when the invoice has no number yet, which is why callers trim the title they build with
// it.
QString numberText(const InvoiceSummary &invoice)
{
    return invoice.number ? format::faDigits(*invoice.number) : QString();
}

// How much of the invoice is paid: a fully rounded line, green on a soft grey track.
class PaidLine : public QWidget
{
public:
    // The fraction is expected in 0..1; the one caller clamps it. The dynamic property exposes the
    // value without reaching the private member.
    PaidLine(qreal fraction, QWidget *parent)
        : QWidget(parent)
        , m_fraction(fraction)
    {
        setFixedHeight(8);
        setProperty("fraction", fraction);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Half the height gives fully rounded ends: 4 px for the fixed 8 px line, on both track
        // and fill.
        const qreal radius = height() / 2.0;
        painter.setBrush(QColor::fromRgb(colors::softGrey));
        painter.drawRoundedRect(rect(), radius, radius);
        // A zero or negative fraction leaves the bare grey track.
        if (m_fraction <= 0)
            return;
        // The fill's width is a share of the track, e.g. 200 px wide at 0.25 gives 50 px; in
        // right-to-left layout it is moved to span 150..200 so it grows from the right edge.
        QRectF fill(0, 0, width() * m_fraction, height());
        if (layoutDirection() == Qt::RightToLeft)
            fill.moveRight(width());
        painter.setBrush(QColor::fromRgb(colors::success));
        painter.drawRoundedRect(fill, radius, radius);
    }

private:
    qreal m_fraction;
};

// Builds a flat 40×40 icon button; the object name is what findChild later looks it up by, as
// _menu does with menuKey.
QToolButton *barButton(const QString &icon, const QString &tip, const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setIcon(icons::icon(icon, QColor::fromRgb(colors::ink)));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A 1 px rule painted by the palette's Window colour, which only shows because autoFillBackground
// is on.
QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(colors::line));
    line->setPalette(palette);
    return line;
}

} // namespace

// Right-to-left and window-modal; sheet::markPage tags it as a full page rather than a sheet.
InvoiceScreen::InvoiceScreen(Session &session, qint64 id, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_id(id)
    , m_docs(session.api())
    , m_bar(new QWidget(this))
    , m_content(new QWidget(this))
    , m_footer(new QWidget(this))
{
    setObjectName(QStringLiteral("invoice-screen"));
    setWindowTitle(QStringLiteral("فاکتورها"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowModality(Qt::WindowModal);
    sheet::markPage(this);
    // The selector names this dialog's object name so the page background does not cascade to
    // child widgets.
    setStyleSheet(QStringLiteral("QDialog#%1 { background: %2; }")
                      .arg(objectName(), QColor::fromRgb(colors::page).name()));
    // With an opener, the page covers the opener's whole window.
    if (parent)
        resize(parent->window()->size());

    // Order matters: bar, rule, content taking all spare height (stretch 1), then footer at the
    // bottom.
    auto *column = bareColumn(this, 0);
    m_bar->setFixedHeight(barHeight);
    m_bar->setAutoFillBackground(true);
    QPalette white = m_bar->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_bar->setPalette(white);
    column->addWidget(m_bar);
    column->addWidget(divider(this));
    column->addWidget(m_content, 1);
    column->addWidget(m_footer);
    bareColumn(m_bar, 0);
    bareColumn(m_content, 0);
    bareColumn(m_footer, 0);

    // F5 reloads, like the bar's reload button.
    auto *reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reload, &QShortcut::activated, this, [this] { spawn(_load()); });
    // A return or payment of this invoice got its answer, wherever it was sent from and whether
    // or not its screen is still open: the figures shown are no longer the service's.
    connect(&session.journal(), &Journal::settled, this,
        [this](const JournalEntry &entry, const JournalAnswer &) {
            // Entries for other invoices are ignored; the answer itself is not read, only that it
            // came.
            if (entry.invoiceId == m_id)
                spawn(_load());
        });

    // Rendering before the load starts shows the spinner at once instead of empty holders.
    _render();
    spawn(_load());
}

// The screen deletes itself when closed, so nothing may touch it after awaitFinished resolves.
// m_payAtOnce is read only after the load's reply is in.
QCoro::Task<> InvoiceScreen::show(
    Session &session, qint64 id, QWidget *opener, CashHook cash, bool pay)
{
    auto *screen = new InvoiceScreen(session, id, opener);
    screen->m_payAtOnce = pay;
    screen->setCashHook(std::move(cash));
    screen->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitFinished(screen);
}

// Clearing the error and rendering first shows the spinner when nothing is loaded yet, but leaves
// an invoice already shown in place.
QCoro::Task<> InvoiceScreen::_load()
{
    QPointer<InvoiceScreen> self(this);
    m_error.reset();
    _render();
    try {
        // The dialog may be closed and deleted during this await; self turns null then and nothing
        // of it is touched.
        InvoiceDetail detail = co_await invoices::detail(m_session, m_id);
        if (!self)
            co_return;
        m_detail = std::move(detail);
    } catch (const ApiException &failure) {
        if (!self)
            co_return;
        m_error = failure.message;
    } catch (const json::FormatError &) {
        // A reply that cannot be read would otherwise leave the screen waiting for ever.
        if (!self)
            co_return;
        m_error = ApiException::generalMessage();
    }
    _render();
    // The pay-at-once request is used up on the first successful load, even when nothing is owed,
    // so reloads after a payment never reopen the payment page.
    if (m_payAtOnce && m_detail) {
        m_payAtOnce = false;
        if (_settleable())
            _pay();
    }
}

// No settle direction before the invoice is in; otherwise Docs decides from the summary and
// whether this session holds the payments.create permission.
std::optional<SettleDirection> InvoiceScreen::_settleable() const
{
    if (!m_detail)
        return std::nullopt;
    return Docs::_settleable(m_detail->summary, m_session.can(QStringLiteral("payments.create")));
}

// A second request while one is running is dropped, so a double tap fetches and shares only once.
QCoro::Task<> InvoiceScreen::_share()
{
    if (!m_detail || m_sharing)
        co_return;
    QPointer<InvoiceScreen> self(this);
    const InvoiceSummary invoice = m_detail->summary;
    // Rendering with m_sharing set swaps the bar's PDF button for a spinner and gives the share
    // shortcut no action.
    m_sharing = true;
    _render();
    // The file name is the type and number, or the type and id when there is no number: type
    // "sale", id 42 and no number give "sale-42".
    const QString name
        = invoice.type + QLatin1Char('-') + invoice.number.value_or(QString::number(invoice.id));
    const QString subject = invoice.typeLabel + QLatin1Char(' ') + numberText(invoice);
    std::optional<QString> message;
    try {
        const QString path = co_await m_docs.invoicePdf(invoice.id, name);
        Sharing &sharing = platform::require<Sharing>("sharing");
        // A false answer from the share call becomes a message; each caught failure kind below
        // becomes a message too, so the flag is always reset if the screen lives.
        if (!co_await sharing.share(path, QStringLiteral("application/pdf"), subject))
            message = QStringLiteral("فایل PDF فاکتور فرستاده نشد.");
    } catch (const ApiException &failure) {
        message = failure.message;
    } catch (const FileWriteError &) {
        message = QStringLiteral("فایل PDF فاکتور روی این کامپیوتر نوشته نشد.");
    } catch (const platform::PlatformUnavailable &) {
        message = QStringLiteral("فایل PDF فاکتور فرستاده نشد.");
    }
    // Only after every await has finished is the flag cleared; a screen closed meanwhile is left
    // alone.
    if (!self)
        co_return;
    m_sharing = false;
    _render();
    // The message bar comes after the re-render, over the restored PDF button.
    if (message)
        showMessageBar(this, *message);
}

// The word after the big total: toman when the session counts in tomans, rial otherwise.
QString InvoiceScreen::_unitWord() const
{
    return m_session.unit() == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال");
}

void InvoiceScreen::_render()
{
    // The scroller keeps its place over a reload.
    const int at = m_scroller ? m_scroller->verticalScrollBar()->value() : 0;
    setHeld(m_bar, _topBar());
    // Cleared so a scroller is restored only when _body built one, which happens only when an
    // invoice is loaded.
    m_scroller = nullptr;
    setHeld(m_content, _body());
    if (m_scroller)
        m_scroller->verticalScrollBar()->setValue(at);
    setHeld(m_footer, _footer());
}

QWidget *InvoiceScreen::_topBar()
{
    auto *bar = new QWidget;
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(12, 0, 16, 0);
    line->setSpacing(8);
    // Back rejects the dialog, which closes the page and resolves show.
    QToolButton *back
        = barButton(QStringLiteral("arrow_forward"), QStringLiteral("بازگشت"), backKey, bar);
    connect(back, &QToolButton::clicked, this, &QDialog::reject);
    line->addWidget(back);

    QWidget *title;
    // With an invoice, the title is its type label and number, with the date beneath; the window
    // title follows the type label.
    if (m_detail) {
        const InvoiceSummary &invoice = m_detail->summary;
        title = new BarTitle((invoice.typeLabel + QLatin1Char(' ') + numberText(invoice)).trimmed(),
            format::faDigits(invoice.date.value_or(QString())), false, bar);
        setWindowTitle(invoice.typeLabel);
    } else {
        title = new BarTitle(QStringLiteral("فاکتورها"), {}, false, bar);
    }
    title->setObjectName(QStringLiteral("invoice-title"));
    line->addWidget(title, 1);

    QToolButton *reload = barButton(
        QStringLiteral("refresh"), QStringLiteral("بارگذاری دوباره (F5)"), reloadKey, bar);
    connect(reload, &QToolButton::clicked, this, [this] { spawn(_load()); });
    line->addWidget(reload);
    // Before the invoice is in, the bar holds only back, title and reload.
    if (!m_detail)
        return bar;

    const InvoiceActions &actions = m_detail->actions;
    if (actions.canPdf) {
        // While sharing, a spinner under the same object name takes the PDF button's place.
        if (m_sharing) {
            auto *ring = new Spinner(QColor::fromRgb(colors::brand), 22, bar);
            ring->setObjectName(pdfKey);
            line->addWidget(ring);
        } else {
            QToolButton *pdf = barButton(
                QStringLiteral("share"), QStringLiteral("فرستادن PDF فاکتور"), pdfKey, bar);
            connect(pdf, &QToolButton::clicked, this, [this] { spawn(_share()); });
            line->addWidget(pdf);
        }
    }
    // The overflow menu appears only when returning or voiding is allowed, which are the only two
    // entries it can hold.
    if (actions.canReturn || actions.canVoid) {
        QToolButton *menu = barButton(QStringLiteral("more_vert"), {}, menuKey, bar);
        connect(menu, &QToolButton::clicked, this, &InvoiceScreen::_menu);
        line->addWidget(menu);
    }
    return bar;
}

void InvoiceScreen::_menu()
{
    if (!m_detail)
        return;
    // The popup deletes itself when closed, so a new one built on each click does not pile up.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("invoice-menu-popup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_detail->actions.canReturn) {
        QAction *back
            = menu->addAction(icons::icon(QStringLiteral("undo"), QColor::fromRgb(colors::ink)),
                QStringLiteral("برگشت کالا"));
        back->setObjectName(QStringLiteral("return"));
        connect(back, &QAction::triggered, this, &InvoiceScreen::_return);
    }
    if (m_detail->actions.canVoid) {
        QAction *cancel
            = menu->addAction(icons::icon(QStringLiteral("block"), QColor::fromRgb(colors::danger)),
                QStringLiteral("ابطال فاکتور"));
        cancel->setObjectName(QStringLiteral("void"));
        connect(cancel, &QAction::triggered, this, &InvoiceScreen::_void);
    }
    auto *button = m_bar->findChild<QWidget *>(menuKey);
    // Opens just under the menu button, or at the cursor when no button with menuKey is found.
    menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

// Builds the screen over the loaded invoice and returns it, or nullptr before the invoice is in.
template <typename Screen> Screen *InvoiceScreen::_open()
{
    if (!m_detail)
        return nullptr;
    auto *screen = new Screen(m_session, *m_detail, this);
    // Only screens that take a cash hook are handed this one's; others compile without the call.
    if constexpr (requires { screen->setCashHook(m_cash); })
        screen->setCashHook(m_cash);
    sheet::dress(screen); // the void sheet; the return and payment pages stay pages
    // open() shows it window-modally and returns at once; this does not wait for it.
    screen->open();
    return screen;
}

void InvoiceScreen::_pay()
{
    _open<PaymentScreen>(); // the journal's answer reloads
}

void InvoiceScreen::_return()
{
    _open<ReturnScreen>(); // the journal's answer reloads
}

void InvoiceScreen::_void()
{
    // Voiding reloads through the sheet's own voided signal as well.
    if (VoidSheet *sheet = _open<VoidSheet>())
        connect(sheet, &VoidSheet::voided, this, [this] { spawn(_load()); });
}

// Three faces: the error with a retry when nothing is loaded and the load failed, a spinner when
// nothing is loaded yet, else the scrolled invoice.
QWidget *InvoiceScreen::_body()
{
    if (!m_detail) {
        if (m_error) {
            auto *failed
                = new EmptyState(QStringLiteral("cloud_off"), *m_error, [this] { spawn(_load()); });
            failed->setObjectName(failedKey);
            return failed;
        }
        auto *waiting = new QWidget;
        auto *centre = new QVBoxLayout(waiting);
        centre->addWidget(
            new Spinner(QColor::fromRgb(colors::brand), 36, waiting), 0, Qt::AlignCenter);
        return waiting;
    }
    const InvoiceDetail &detail = *m_detail;
    // Kept in m_scroller so _render can put back the scroll position after the next rebuild.
    m_scroller = bareScroller(nullptr);
    auto *page = new QWidget(m_scroller);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 16, 16, 24);
    auto *body = new QWidget(page);
    // The column is capped at bodyWidth (560 px) and centred by the row around it on wide windows.
    body->setMaximumWidth(bodyWidth);
    centre->addWidget(body);
    auto *column = bareColumn(body, 12);
    column->addWidget(_header(detail));
    // The shortcut row is left out when no action applies.
    if (QWidget *shortcuts = _shortcuts(detail))
        column->addWidget(shortcuts);
    column->addWidget(_lines(detail));
    column->addWidget(_payments(detail));
    // The notes panel appears only for notes that are present and not empty.
    if (detail.notes && !detail.notes->isEmpty()) {
        QLabel *notes = textLabel(*detail.notes, TextStyle::body);
        notes->setObjectName(notesKey);
        column->addWidget(new Panel(notes, QStringLiteral("توضیحات")));
    }
    column->addStretch(1);
    m_scroller->setWidget(page);
    return m_scroller;
}

QWidget *InvoiceScreen::_header(const InvoiceDetail &detail)
{
    const InvoiceSummary &invoice = detail.summary;
    const QString unit = m_session.unit();
    auto *box = new QWidget;
    auto *column = bareColumn(box, 10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    QString icon = QStringLiteral("undo");
    Tone tone = Tone::neutral;
    // Sales and purchases get their own arrow and tone; every other type gets the neutral undo
    // tile.
    if (invoice.type == QLatin1String("sale")) {
        icon = QStringLiteral("south_west");
        tone = Tone::success;
    } else if (invoice.type == QLatin1String("purchase")) {
        icon = QStringLiteral("north_east");
        tone = Tone::info;
    }
    top->addWidget(new IconTile(icon, tone, 40, false, box));
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    // A sale to no one in particular is the walk-in customer's, as the till named it.
    QString contactName = invoice.contact.value_or(QString());
    if (contactName.trimmed().isEmpty())
        contactName = detail.actions.walkIn ? walkInName(std::nullopt) : QStringLiteral("—");
    auto *contact = new ElidedLabel(contactName, box);
    contact->setObjectName(contactKey);
    applyText(contact, TextStyle::subtitle);
    who->addWidget(contact);
    // A web order reference is shown under the contact only when present and not empty.
    if (invoice.externalRef && !invoice.externalRef->isEmpty()) {
        who->addWidget(textLabel(QStringLiteral("سفارش سایت: ") + *invoice.externalRef,
            TextStyle::small, QColor::fromRgb(colors::faint), box));
    }
    top->addLayout(who, 1);
    auto *status = new StatusChip(invoice.statusLabel, statusTone(invoice.status), box);
    status->setObjectName(statusKey);
    top->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(top);

    column->addWidget(textLabel(QStringLiteral("مبلغ قابل پرداخت"), TextStyle::caption,
        QColor::fromRgb(colors::muted), box));
    auto *total = new BigAmount(format::money(invoice.totalRial, unit, false), _unitWord(),
        QColor::fromRgb(colors::ink), TextStyle::amount, box);
    total->setObjectName(totalKey);
    column->addWidget(total);

    // No progress for a void invoice or a zero total, which also keeps the division below from
    // dividing by zero.
    if (invoice.status != QLatin1String("void") && invoice.totalRial > 0) {
        // Paid over total, clamped: 300000 paid of 1200000 gives 0.25; an overpaid 1500000 gives
        // 1.
        const qreal fraction
            = std::clamp(qreal(invoice.paidRial) / qreal(invoice.totalRial), 0.0, 1.0);
        auto *paidLine = new PaidLine(fraction, box);
        paidLine->setObjectName(progressKey);
        column->addWidget(paidLine);
        auto *figures = new QHBoxLayout;
        auto *paid = new Figure(QStringLiteral("دریافت/پرداخت‌شده"),
            format::money(invoice.paidRial, unit), QColor::fromRgb(colors::success), false, false,
            box);
        paid->setObjectName(paidKey);
        figures->addWidget(paid, 1);
        auto *remaining
            = new Figure(QStringLiteral("مانده"), format::money(invoice.remainingRial, unit),
                QColor::fromRgb(invoice.remainingRial < 1 ? colors::faint : colors::warning), true,
                false, box);
        remaining->setObjectName(remainingKey);
        figures->addWidget(remaining, 1);
        column->addLayout(figures);
    }
    // Due date only when the service gave one.
    if (detail.dueDate) {
        column->addWidget(new InfoRow(
            QStringLiteral("سررسید"), format::faDigits(*detail.dueDate), {}, false, box));
    }
    return new ZvCard(box, 16);
}

// Collects the shortcuts in a fixed order (settle, share, return, void) and returns nullptr when
// none apply, so _body skips the row.
QWidget *InvoiceScreen::_shortcuts(const InvoiceDetail &detail)
{
    const InvoiceActions &actions = detail.actions;
    QList<QWidget *> shown;
    if (const std::optional<SettleDirection> direction = _settleable()) {
        const bool receive = *direction == SettleDirection::receive;
        auto *settle = new Shortcut(
            receive ? QStringLiteral("south_west") : QStringLiteral("north_east"),
            receive ? QStringLiteral("دریافت پول") : QStringLiteral("پرداخت پول"),
            [this] { _pay(); }, Tone::brand, true);
        settle->setObjectName(settleShortcutKey);
        shown << settle;
    }
    if (actions.canPdf) {
        std::function<void()> share;
        // While sharing, the share shortcut gets an empty function.
        if (!m_sharing)
            share = [this] { spawn(_share()); };
        auto *pdf = new Shortcut(
            QStringLiteral("share"), QStringLiteral("فرستادن PDF فاکتور"), share, Tone::brand);
        pdf->setObjectName(shareShortcutKey);
        shown << pdf;
    }
    if (actions.canReturn) {
        auto *back = new Shortcut(
            QStringLiteral("undo"), QStringLiteral("برگشت کالا"), [this] { _return(); },
            Tone::neutral);
        back->setObjectName(returnShortcutKey);
        shown << back;
    }
    if (actions.canVoid) {
        auto *cancel = new Shortcut(
            QStringLiteral("close"), QStringLiteral("ابطال فاکتور"), [this] { _void(); },
            Tone::danger);
        cancel->setObjectName(voidShortcutKey);
        shown << cancel;
    }
    if (shown.isEmpty())
        return nullptr;
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (QWidget *shortcut : shown) {
        // Built without a parent above, each shortcut is moved under the row here.
        shortcut->setParent(row);
        line->addWidget(shortcut, 1);
    }
    return row;
}

// One row per invoice line, then the invoice's sums, ending with the amount to pay.
QWidget *InvoiceScreen::_lines(const InvoiceDetail &detail)
{
    const QString unit = m_session.unit();
    auto *box = new QWidget;
    auto *column = bareColumn(box, 8);
    for (const InvoiceLineView &entry : detail.lines) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(entry.name, TextStyle::strongBody, std::nullopt, box));
        if (entry.description && !entry.description->isEmpty()) {
            texts->addWidget(textLabel(
                *entry.description, TextStyle::small, QColor::fromRgb(colors::faint), box));
        }
        const QString entryUnit = entry.unit.value_or(QString());
        texts->addWidget(textLabel(format::qty(entry.qty) + QLatin1Char(' ') + entryUnit
                + QStringLiteral(" × ") + format::money(entry.unitPriceRial, unit),
            TextStyle::small, QColor::fromRgb(colors::faint), box));
        // A total that is not the quantity times the price holds the line's tax or its share of
        // the invoice's discount: said, so that the two figures side by side make sense.
        if (entry.totalRial != format::clampedRound(entry.qty * double(entry.unitPriceRial))) {
            // E.g. 2 × 150000 gives 300000; a line total of 330000 differs, so the note appears.
            QLabel *note
                = textLabel(lineNoteText, TextStyle::small, QColor::fromRgb(colors::faint), box);
            // The line id suffix keeps each line's note name unique; the returned chip below uses
            // the same scheme.
            note->setObjectName(lineNoteKey + QString::number(entry.lineId));
            texts->addWidget(note);
        }
        row->addLayout(texts, 1);
        // The returned chip appears only for lines with some quantity returned.
        if (entry.returnedQty > 0) {
            auto *returned = new StatusChip(QStringLiteral("برگشتی: ")
                    + format::qty(entry.returnedQty) + QLatin1Char(' ') + entryUnit,
                Tone::danger, box);
            returned->setObjectName(returnedKey + QString::number(entry.lineId));
            row->addWidget(returned, 0, Qt::AlignVCenter);
        }
        QLabel *total = textLabel(
            format::money(entry.totalRial, unit), TextStyle::strongBody, std::nullopt, box);
        total->setWordWrap(false);
        row->addWidget(total, 0, Qt::AlignVCenter);
        column->addLayout(row);
        column->addWidget(divider(box));
    }
    column->addWidget(new InfoRow(
        QStringLiteral("جمع کالاها"), format::money(detail.subtotalRial, unit), {}, false, box));
    // Discount, tax and shipping rows appear only when above zero; the discount is shown negated.
    if (detail.discountRial > 0) {
        column->addWidget(
            new InfoRow(QStringLiteral("تخفیف"), format::money(-detail.discountRial, unit),
                QColor::fromRgb(colors::danger), false, box));
    }
    if (detail.vatRial > 0) {
        column->addWidget(new InfoRow(QStringLiteral("مالیات بر ارزش افزوده"),
            format::money(detail.vatRial, unit), {}, false, box));
    }
    if (detail.shippingRial > 0) {
        column->addWidget(new InfoRow(QStringLiteral("هزینهٔ ارسال"),
            format::money(detail.shippingRial, unit), {}, false, box));
    }
    column->addWidget(new InfoRow(QStringLiteral("مبلغ قابل پرداخت"),
        format::money(detail.summary.totalRial, unit), {}, true, box));
    return new Panel(box, QStringLiteral("اقلام"));
}

QWidget *InvoiceScreen::_payments(const InvoiceDetail &detail)
{
    const QString unit = m_session.unit();
    auto *box = new QWidget;
    auto *column = bareColumn(box, 8);
    // A void invoice says where its money went instead of the empty-money text; payments and
    // refunds are still listed after it.
    const bool voided = detail.summary.status == QLatin1String("void");
    if (voided) {
        // A void invoice holds no money: what it had been paid was given back or kept for the
        // customer, as the service says.
        QLabel *said = textLabel(detail.voidMoney && !detail.voidMoney->isEmpty()
                ? QStringLiteral("فاکتور باطل شد؛ ") + *detail.voidMoney + QLatin1Char('.')
                : QStringLiteral("فاکتور باطل شد؛ پولی به آن تعلق ندارد."),
            TextStyle::body, QColor::fromRgb(colors::faint), box);
        said->setObjectName(voidMoneyKey);
        column->addWidget(said);
    } else if (detail.payments.empty() && detail.refunds.empty()) {
        column->addWidget(textLabel(QStringLiteral("هنوز پولی برای این فاکتور ثبت نشده است."),
            TextStyle::body, QColor::fromRgb(colors::faint), box));
    }
    // One row per payment or refund; back marks a refund, which gets the undo tile, danger colour
    // and a negated amount.
    const auto addRow = [&](const InvoicePayment &payment, bool back) {
        auto *row = new QWidget(box);
        row->setObjectName(back ? refundKey : paymentKey);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new IconTile(back ? QStringLiteral("undo") : QStringLiteral("payments"),
            back ? Tone::danger : Tone::success, 36, false, row));
        QStringList parts;
        if (back)
            parts << QStringLiteral("پس داده شد");
        // Method and account are added only when present and not empty, joined by a middle dot
        // after the refund word if any.
        for (const std::optional<QString> &part : {payment.method, payment.account})
            if (part && !part->isEmpty())
                parts << *part;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            textLabel(parts.join(QStringLiteral(" · ")), TextStyle::strongBody, std::nullopt, row));
        texts->addWidget(textLabel(format::faDigits(payment.date.value_or(QString())),
            TextStyle::small, QColor::fromRgb(colors::faint), row));
        line->addLayout(texts, 1);
        QLabel *amount = textLabel(
            format::money(back ? -payment.amountRial : payment.amountRial, unit),
            TextStyle::strongBody, QColor::fromRgb(back ? colors::danger : colors::success), row);
        amount->setWordWrap(false);
        line->addWidget(amount);
        column->addWidget(row);
    };
    // Payments first, then refunds, each in the order the service sent them.
    for (const InvoicePayment &payment : detail.payments)
        addRow(payment, false);
    for (const InvoicePayment &refund : detail.refunds)
        addRow(refund, true);
    return new Panel(box, QStringLiteral("دریافت و پرداخت‌ها"));
}

// No footer when nothing can be settled; otherwise a main button saying receive or pay with the
// remaining amount.
QWidget *InvoiceScreen::_footer()
{
    const std::optional<SettleDirection> direction = _settleable();
    if (!direction)
        return nullptr;
    // _settleable returns a direction only when an invoice is loaded, so m_detail is set here.
    const QString label = (*direction == SettleDirection::receive ? QStringLiteral("دریافت پول")
                                                                  : QStringLiteral("پرداخت پول"))
        + QStringLiteral(" · ") + format::money(m_detail->summary.remainingRial, m_session.unit());
    auto *settle = new MainButton(
        label, [this] { _pay(); }, QColor::fromRgb(colors::brand), settleKey);
    auto *bar = new QWidget;
    auto *centre = new QHBoxLayout(bar);
    centre->setContentsMargins(0, 0, 0, 0);
    // Capped at bodyWidth so the button lines up with the body column above.
    settle->setMaximumWidth(bodyWidth);
    centre->addWidget(settle);
    return new FooterBar(bar);
}

/*
 * Records a payment against one invoice: money received from the customer or paid to the supplier,
 * depending on the invoice type. All form state lives in the PaymentDraft, and every changed
 * signal from it calls _render. Until the draft's setup arrives, _render shows a spinner or a load
 * error. After that it builds the form once and refreshes parts of it: the invoice list only when
 * its fingerprint differs, and the destination fields only when the method changes. Saving goes
 * from _save to the draft and on to _finish, which shows the result dialog. A journal answer for
 * this invoice that arrives outside a save takes the same path.
 */
#include "payment_screen.h"

#include "api/api_exception.h"
#include "api/docs.h"
#include "api/journal.h"
#include "api/payments.h"
#include "api/session.h"
#include "async.h"
#include "format.h"
#include "screens/page_frame.h"
#include "ui/amount_input_formatter.h"
#include "ui/bare.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/empty_state.h"
#include "ui/footer_bar.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/info_row.h"
#include "ui/main_button.h"
#include "ui/panel.h"
#include "ui/persian_digits.h"
#include "ui/spinner.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// clang-format miscounts the width of Persian text and splits it anew on every run.
// clang-format off
const QString nothingOpen = QStringLiteral("فاکتور تسویه‌نشده‌ای ندارد. پول علی‌الحساب در حسابش می‌ماند.");
const QString noChequeBook = QStringLiteral("دسته‌چک فعالی ثبت نشده. اول از پنل دسته‌چک را اضافه کنید.");
const QString waitingText = QStringLiteral("این پرداخت فرستاده شده و جوابش هنوز نیامده است. با دکمهٔ ثبت همان پرداخت دوباره فرستاده می‌شود و دو بار ثبت نمی‌شود.");
// clang-format on

constexpr int referenceLimit = 100;

// The button's base text; _render adds the amount after it once one is set.
QString saveLabel(bool receive)
{
    return receive ? QStringLiteral("ثبت دریافت") : QStringLiteral("ثبت پرداخت");
}

// Takes a widget off the screen; the event loop deletes it, as a tap inside it may still be
// running.
void discard(QWidget *widget)
{
    // A null widget is ignored, so a slot that was never filled can be passed.
    if (!widget)
        return;
    // Hidden first so it leaves the screen at once, even though deletion waits for the event loop.
    widget->hide();
    widget->deleteLater();
}

// Empties the layout from the front. Each item's widget goes through discard, and the layout item
// is deleted at once. Stretches and spacers have no widget and are simply deleted.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        discard(item->widget());
        delete item;
    }
}

// Wraps a child in a box with 24 px above and below, centred both ways. The box has no parent
// until a layout takes it.
QWidget *centred(QWidget *child)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 24, 0, 24);
    row->addWidget(child, 0, Qt::AlignCenter);
    return box;
}

// An outlined pill that fills with the brand colour and turns bold while checked. The three
// colours go in as #rrggbb names.
QString chipStyle()
{
    const auto hex = [](QRgb colour) { return QColor::fromRgb(colour).name(); };
    return QStringLiteral(
        "QPushButton { background: white; color: %1; border: 1px solid %2; border-radius: 18px; "
        "min-height: 36px; padding: 0px 16px; font-size: 13px; font-weight: 400; }"
        "QPushButton:checked { background: %3; color: white; border-color: %3; "
        "font-weight: 700; }")
        .arg(hex(colors::muted), hex(colors::line), hex(colors::brand));
}

// Lays its items in rows from the start side, starting a new row when the next one does not fit.
class WrapRows : public QLayout
{
public:
    explicit WrapRows(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(8);
    }
    // Only the layout items are deleted here; the widgets in them belong to the parent widget.
    ~WrapRows() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items << item; }
    int count() const override { return int(m_items.size()); }
    // QList::value gives null for an index out of range, which is how callers see the end of the
    // items.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    // The height depends on the width because the number of rows does.
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the placement: _place with apply false walks the items without moving them and
    // returns the height they would need.
    int heightForWidth(int width) const override { return _place(QRect(0, 0, width, 0), false); }
    // The preferred size is the minimum: the layout claims no width of its own and lets its parent
    // set it.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        // This is the widest and tallest item, each measured on its own, because one item per row
        // is the narrowest the layout can get.
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        _place(rect, true);
    }

private:
    // Example with width 300, items 120, 100 and 90 wide, and spacing 8. The first two sit at x 0
    // and 128. x then reaches 236, and 236 + 90 > 300, so the third starts a new row at y = first
    // row height + 8.
    int _place(const QRect &rect, bool apply) const
    {
        // In a right-to-left parent, x is counted from the right edge, so the first chip sits at
        // the start side.
        const bool mirrored = parentWidget() && parentWidget()->isRightToLeft();
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize size = item->sizeHint();
            // The x > 0 test keeps an item wider than the row on a row of its own, overflowing,
            // rather than pushing it to an endless new row.
            if (x > 0 && x + size.width() > rect.width()) {
                x = 0;
                y += rowHeight + spacing();
                rowHeight = 0;
            }
            if (apply) {
                // Mirrored example: with rect x 0 and width 300 (right 299), the first 120-wide
                // item gets left = 300 - 0 - 120 = 180, flush with the right edge.
                const int left = mirrored ? rect.right() + 1 - x - size.width() : rect.x() + x;
                item->setGeometry(QRect(QPoint(left, rect.y() + y), size));
            }
            x += size.width() + spacing();
            rowHeight = std::max(rowHeight, size.height());
        }
        // The height is measured from the rect's top; rect.y is not added, as heightForWidth
        // expects.
        return y + rowHeight;
    }

    QList<QLayoutItem *> m_items;
};

// Shows what the service recorded; closed by "باشه".
QDialog *resultDialog(const PaymentReceipt &receipt, const QString &unit, QWidget *parent)
{
    // Built with a parent and not shown here; the caller opens it and waits for it to close.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(PaymentScreen::resultKey);
    dialog->setWindowTitle(receipt.message);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(6);
    auto *icon = new QLabel(dialog);
    icon->setPixmap(icons::pixmap(QStringLiteral("check_circle"), QColor::fromRgb(colors::brand),
        56, dialog->devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *title = textLabel(receipt.message, TextStyle::title, std::nullopt, dialog);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(new InfoRow(QStringLiteral("شمارهٔ سند"), format::faDigits(receipt.number),
        std::nullopt, false, dialog));
    column->addWidget(new InfoRow(QStringLiteral("مبلغ"), format::money(receipt.amountRial, unit),
        std::nullopt, true, dialog));
    // One row for each invoice the service applied part of the payment to.
    for (const PaymentReceipt::Share &share : receipt.allocations)
        column->addWidget(new InfoRow(QStringLiteral("فاکتور ") + format::faDigits(share.number),
            format::money(share.amount, unit), std::nullopt, false, dialog));
    // The on-account row appears only when some of the money was not applied to any invoice.
    if (receipt.onAccountRial > 0) {
        auto *onAccount = new InfoRow(QStringLiteral("علی‌الحساب"),
            format::money(receipt.onAccountRial, unit), QColor::fromRgb(colors::warning), false,
            dialog);
        onAccount->setObjectName(PaymentScreen::onAccountKey);
        column->addWidget(onAccount);
    }
    column->addSpacing(12);
    auto *ok = new QPushButton(QStringLiteral("باشه"), dialog);
    ok->setObjectName(PaymentScreen::resultOkKey);
    ok->setProperty("zvButton", buttonLook::filled);
    // Being the default button, Enter closes the dialog.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(ok);
    dialog->setMinimumWidth(380);
    return dialog;
}

} // namespace

PaymentScreen::PaymentScreen(Session &session, const InvoiceDetail &invoice, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_unit(session.unit())
{
    setObjectName(key);
    // The screen deletes itself when closed. That is why each coroutine here holds a QPointer and
    // checks it after every wait.
    setAttribute(Qt::WA_DeleteOnClose);
    const InvoiceSummary &summary = invoice.summary;
    const bool receive = Docs::directionOf(summary.type) == SettleDirection::receive;
    // A contact id of 0 and an empty name stand in when the invoice has no contact.
    m_draft = new PaymentDraft(session,
        Option {summary.contactId.value_or(0), summary.contact.value_or(QString()), false},
        directionKey(receive ? SettleDirection::receive : SettleDirection::pay), summary.id, this);
    // With the parent as opener, the page takes the size of the parent's window.
    m_column = framePage(this, parent,
        receive ? QStringLiteral("دریافت از مشتری")
                : QStringLiteral("پرداخت به تأمین‌کننده"));
    // A payment of this invoice that waits for the service is the one offered, as it was sent.
    m_draft->resume();
    connect(m_draft, &PaymentDraft::changed, this, &PaymentScreen::_render);
    connect(&session.journal(), &Journal::settled, this,
        [this](const JournalEntry &entry, const JournalAnswer &answer) {
            // Skips answers for other kinds of entry and for other invoices. It also skips answers
            // that arrive while this screen's own save is running, since _save takes that result
            // itself.
            if (entry.kind != Journal::payment || entry.invoiceId != m_draft->invoiceId()
                || m_draft->saving())
                return;
            // A recorded payment is finished even when its reply cannot be read; the receipt then
            // carries only the service's message.
            if (answer.recorded) {
                PaymentReceipt receipt;
                try {
                    receipt = PaymentReceipt::fromJson(answer.reply);
                } catch (const json::FormatError &) {
                    receipt.message = answer.message; // recorded all the same
                }
                // Started without waiting: the slot returns at once, and _finish runs while its
                // dialog is open.
                spawn(_finish(receipt));
            } else
                m_saveError = answer.message;
            _render();
        });
    // The first render shows the spinner, because the draft has no setup until _load brings one.
    _render();
    spawn(_load());
}

bool PaymentScreen::_receive() const
{
    return m_draft->direction() == QLatin1String("receive");
}

QString PaymentScreen::_money(qint64 rials, bool withUnit) const
{
    return format::money(rials, m_unit, withUnit);
}

// The load error is cleared and the screen redrawn first, so a retry from the error page shows the
// spinner again.
QCoro::Task<> PaymentScreen::_load()
{
    m_loadError.reset();
    _render();
    QPointer<PaymentScreen> self(this);
    try {
        co_await m_draft->load();
    } catch (const ApiException &error) {
        if (self)
            m_loadError = error.message;
    } catch (const json::FormatError &) {
        // A reply that cannot be read shows the general message. Other exceptions leave the
        // coroutine.
        if (self)
            m_loadError = ApiException::generalMessage();
    }
    if (!self)
        co_return;
    _render();
    // The field is filled from the draft only if it is still empty, so a figure the cashier
    // already typed stays. m_amount is null until the form is built.
    if (m_draft->amountRial() > 0 && m_amount && m_amount->text().isEmpty())
        m_amount->setText(_money(m_draft->amountRial(), false));
}

// Fills in the sum still owed on the chosen invoices, or the whole due when none is chosen.
// Example: chosen remainders of 150000 and 50000 give 200000.
void PaymentScreen::_fillRemainder()
{
    const std::vector<OpenInvoice> chosen = m_draft->chosen();
    qint64 whole = m_draft->dueRial();
    if (!chosen.empty()) {
        whole = 0;
        for (const OpenInvoice &invoice : chosen)
            whole += invoice.remainingRial;
    }
    m_amount->setText(_money(whole, false));
    // setText does not emit textEdited, so the amount field's handler does not run and the draft
    // is set here directly.
    m_draft->setAmount(whole);
}

// Gives a callback only for a cash payment with a cash account chosen, and only when a cash hook
// is set. Receiving adds to the box and paying takes away: paying 500000 reports -500000.
std::function<void()> PaymentScreen::_cashMoved() const
{
    const std::optional<qint64> box = m_draft->cashAccountId();
    if (!m_cash || m_draft->method() != QLatin1String("cash") || !box)
        return {};
    const qint64 rials = _receive() ? m_draft->amountRial() : -m_draft->amountRial();
    // The hook, box and amount are copied into the callback, so it can still run after the screen
    // is gone.
    return [cash = m_cash, box = *box, rials] { cash(box, rials); };
}

QCoro::Task<> PaymentScreen::_save()
{
    // canSave comes from the draft and covers the rules the draft checks before sending.
    if (!m_draft->canSave())
        co_return;
    m_saveError.reset();
    // A zero or negative amount stops here with a message and nothing is sent.
    if (m_draft->amountRial() <= 0) {
        m_saveError = QStringLiteral("مبلغ را بنویسید.");
        _render();
        co_return;
    }
    _render();
    QPointer<PaymentScreen> self(this);
    // Taken before the wait, so the cash reported is the cash that was sent, whatever happens to
    // the form meanwhile.
    const std::function<void()> moved = _cashMoved();
    std::optional<PaymentReceipt> receipt;
    try {
        receipt = co_await m_draft->save();
    } catch (const ApiException &error) {
        if (self)
            m_saveError = error.message;
    } catch (const json::FormatError &) {
        // Perhaps recorded: the key is kept, so sending again is recognised as the same payment.
        if (self)
            m_saveError = ApiException::generalMessage();
    }
    if (self)
        _render();
    // The cash move is reported even when the screen closed during the wait, because the payment
    // was recorded.
    if (receipt && moved)
        moved();
    // The result dialog is shown only while the screen still exists.
    if (self && receipt)
        co_await _finish(*receipt);
}

QCoro::Task<> PaymentScreen::_finish(const PaymentReceipt &shown)
{
    const PaymentReceipt receipt = shown; // the caller's may be gone after the wait
    QPointer<PaymentScreen> self(this);
    // The receipt dialog is parented to this screen; the wait ends when the dialog finishes.
    co_await awaitFinished(resultDialog(receipt, m_unit, this));
    if (!self)
        co_return;
    // saved is emitted before accept, and accept closes and deletes the screen.
    Q_EMIT saved();
    accept();
}

void PaymentScreen::_render()
{
    // With no setup yet, each call replaces the body with either the load error page (which has a
    // retry) or a spinner.
    if (!m_draft->setup()) {
        discard(m_body);
        if (m_loadError) {
            auto *empty = new EmptyState(
                QStringLiteral("cloud_off"), *m_loadError, [this] { spawn(_load()); }, {}, this);
            empty->setObjectName(loadErrorKey);
            m_body = empty;
        } else {
            m_body = centred(new Spinner(QColor::fromRgb(colors::brand), 36));
        }
        m_column->addWidget(m_body, 1);
        return;
    }
    // The form is built once, on the first render after setup arrives; later renders only refresh
    // it.
    if (!m_formBuilt)
        _buildForm();

    const qint64 due = m_draft->dueRial();
    QString line;
    // A due below one rial counts as nothing open.
    if (due < 1)
        line = QStringLiteral("فاکتور تسویه‌نشده‌ای ندارد");
    else
        line = (_receive() ? QStringLiteral("بدهکار است") : QStringLiteral("به او بدهکاریم"))
            + QStringLiteral(": ") + _money(due);
    m_contactLine->setText(line);
    // Hidden while the open invoices load, so no due figure shows before it is known.
    m_contactLine->setVisible(!m_draft->loadingOpen());
    m_fill->setVisible(due > 0);

    _renderInvoices();
    for (QPushButton *chip : std::as_const(m_chips))
        chip->setChecked(chip->property("method").toString() == m_draft->method());
    // The destination fields are rebuilt only when the method changes, so choices and typed cheque
    // fields survive other edits.
    if (m_shownMethod != m_draft->method())
        _renderMethod();

    // The save error and the waiting note can both show, one per line.
    QStringList said;
    if (m_saveError)
        said << *m_saveError;
    if (m_draft->waiting())
        said << waitingText;
    m_errorLine->setText(said.join(QLatin1Char('\n')));
    m_errorLine->setVisible(!said.isEmpty());
    // While an earlier payment waits for the service, the form is frozen so the same payment is
    // sent again unchanged.
    m_body->setEnabled(!m_draft->waiting());
    QString label = saveLabel(_receive());
    if (m_draft->amountRial() > 0)
        label += QStringLiteral(" — ") + _money(m_draft->amountRial());
    // While saving, the button shows progress text in place of the label and amount.
    m_save->setText(m_draft->saving() ? QStringLiteral("در حال ثبت…") : label);
    m_save->setEnabled(m_draft->canSave());
}

void PaymentScreen::_buildForm()
{
    // Set before anything else, so a render caused during the build does not start a second build.
    m_formBuilt = true;
    discard(m_body);
    auto *scroller = bareScroller(this);
    auto *page = new QWidget(scroller);
    auto *panels = bareColumn(page, 0);
    panels->setContentsMargins(0, 8, 0, 8);
    panels->addWidget(_contactPanel());
    panels->addWidget(_amountPanel());
    auto *invoices = new QWidget(page);
    // An empty column that _renderInvoices fills and empties on its own.
    m_invoices = bareColumn(invoices, 0);
    panels->addWidget(invoices);
    panels->addWidget(_methodPanel());
    panels->addWidget(_descriptionPanel());
    panels->addStretch(1);
    scroller->setWidget(page);
    m_body = scroller;
    m_column->addWidget(scroller, 1);

    // The error line and save button sit under the scroller, in the footer, so they stay in view
    // however far the form is scrolled.
    auto *bottom = new QWidget(this);
    auto *bottomColumn = bareColumn(bottom, 8);
    m_errorLine = textLabel({}, TextStyle::body, QColor::fromRgb(colors::danger), bottom);
    m_errorLine->setObjectName(errorKey);
    bottomColumn->addWidget(m_errorLine);
    m_save = new MainButton(
        saveLabel(_receive()), [this] { spawn(_save()); }, QColor::fromRgb(colors::brand), saveKey,
        bottom);
    bottomColumn->addWidget(m_save);
    m_column->addWidget(new FooterBar(bottom, this));
    // The form arrives after the window is up: its widgets show on the next turn of the event
    // loop, and a field that is not shown yet cannot take the keyboard.
    QTimer::singleShot(0, m_amount, qOverload<>(&QWidget::setFocus));
}

QWidget *PaymentScreen::_contactPanel()
{
    auto *row = new QWidget;
    row->setObjectName(contactKey);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(
        new IconTile(_receive() ? QStringLiteral("person") : QStringLiteral("local_shipping"),
            Tone::brand, 44, false, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(m_draft->contact().name, TextStyle::strongBody, std::nullopt, row));
    // Left empty here; _render writes what is owed into it.
    m_contactLine = textLabel({}, TextStyle::small, std::nullopt, row);
    m_contactLine->setObjectName(contactLineKey);
    texts->addWidget(m_contactLine);
    line->addLayout(texts, 1);
    return new Panel(
        row, _receive() ? QStringLiteral("مشتری") : QStringLiteral("تأمین‌کننده"));
}

QWidget *PaymentScreen::_amountPanel()
{
    auto *box = new QWidget;
    auto *column = bareColumn(box, 4);
    m_amount = new QLineEdit(box);
    m_amount->setObjectName(amountKey);
    m_amount->setAlignment(Qt::AlignCenter);
    m_amount->setFont(textFont(TextStyle::amount));
    m_amount->setMinimumHeight(64);
    m_amount->setPlaceholderText(QStringLiteral("۰"));
    // Typed digits are checked and laid out by AmountInputFormatter.
    m_amount->setValidator(new AmountInputFormatter(m_amount));
    m_amount->setInputMethodHints(Qt::ImhDigitsOnly);
    // The unit word sits inside the field, at its end.
    auto *inside = new QHBoxLayout(m_amount);
    inside->setContentsMargins(16, 0, 16, 0);
    inside->addStretch(1);
    inside->addWidget(
        textLabel(m_unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال"),
            TextStyle::body, QColor::fromRgb(colors::muted), m_amount));
    // The text is read in the screen's unit; text that does not parse sets the amount to 0.
    connect(m_amount, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_draft->setAmount(format::parseAmount(text, m_unit).value_or(0));
    });
    column->addWidget(m_amount);

    m_fill = new QPushButton(QStringLiteral("کل مانده"), box);
    m_fill->setObjectName(fillKey);
    m_fill->setProperty("zvButton", buttonLook::text);
    m_fill->setIcon(icons::icon(QStringLiteral("done_all"), QColor::fromRgb(colors::brand)));
    m_fill->setAutoDefault(false);
    connect(m_fill, &QPushButton::clicked, this, &PaymentScreen::_fillRemainder);
    column->addWidget(m_fill, 0, Qt::AlignLeading);
    return new Panel(box, QStringLiteral("مبلغ"));
}

void PaymentScreen::_renderInvoices()
{
    // Drawn again only when what it shows changed: a field typed into elsewhere leaves it be, as
    // a page scrolled to its end would otherwise jump under the mouse while it is rebuilt.
    const qint64 amount = m_draft->amountRial();
    const std::vector<OpenInvoice> chosen = m_draft->chosen();
    // This fingerprint holds the loading flag, the number of open invoices, the amount, and each
    // chosen invoice's fields, joined by newlines. Any change in these redraws the list.
    QStringList from {QString::number(m_draft->loadingOpen()),
        QString::number(m_draft->openInvoices().size()), QString::number(amount)};
    for (const OpenInvoice &invoice : chosen)
        from << QString::number(invoice.id) << invoice.number << invoice.typeLabel
             << invoice.date.value_or(QString()) << QString::number(invoice.remainingRial);
    const QString shown = from.join(QLatin1Char('\n'));
    if (m_invoicesShown == shown)
        return;
    m_invoicesShown = shown;
    clear(m_invoices);
    QWidget *holder = m_invoices->parentWidget();
    // Shown at once: the layout would otherwise see the panel gone for a turn of the loop.
    const auto put = [this](QWidget *panel) {
        m_invoices->addWidget(panel);
        panel->show();
    };
    if (m_draft->loadingOpen()) {
        put(new Panel(centred(new Spinner(QColor::fromRgb(colors::brand), 28)), {}, 16, holder));
        return;
    }
    if (m_draft->openInvoices().empty()) {
        QLabel *none = textLabel(nothingOpen, TextStyle::body, QColor::fromRgb(colors::muted));
        none->setObjectName(noOpenKey);
        put(new Panel(none, {}, 16, holder));
        return;
    }
    auto *rows = new QWidget;
    auto *column = bareColumn(rows, 8);
    // spread divides the amount among the chosen invoices. The sum of its shares is what was
    // applied.
    const std::vector<Allocation> shares = spread(amount, chosen);
    qint64 allocated = 0;
    for (const Allocation &share : shares)
        allocated += share.amount;
    for (const OpenInvoice &invoice : chosen) {
        auto *row = new QWidget(rows);
        row->setObjectName(invoiceKey + QString::number(invoice.id));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(
            (invoice.typeLabel + QLatin1Char(' ') + format::faDigits(invoice.number)).trimmed(),
            TextStyle::strongBody, std::nullopt, row));
        QStringList under;
        if (invoice.date && !invoice.date->isEmpty())
            under << format::faDigits(*invoice.date);
        under << QStringLiteral("مانده: ") + _money(invoice.remainingRial);
        texts->addWidget(
            textLabel(under.join(QStringLiteral("، ")), TextStyle::small, std::nullopt, row));
        line->addLayout(texts, 1);
        qint64 share = 0;
        // An invoice's share sums every allocation carrying its id, so one invoice may receive
        // several.
        for (const Allocation &allocation : shares)
            if (allocation.invoiceId == invoice.id)
                share += allocation.amount;
        // An invoice that gets nothing shows no amount beside it.
        if (share >= 1) {
            QLabel *shown = textLabel(
                _money(share), TextStyle::strongBody, QColor::fromRgb(colors::brand), row);
            shown->setObjectName(shareKey + QString::number(invoice.id));
            shown->setWordWrap(false);
            line->addWidget(shown, 0, Qt::AlignVCenter);
        }
        column->addWidget(row);
    }
    const qint64 left = amount - allocated;
    // What spread left over is shown as on-account. Example: if spread applied 200000 of 300000,
    // then 100000 shows.
    if (amount >= 1 && left >= 1) {
        auto *onAccount = new InfoRow(QStringLiteral("علی‌الحساب"), _money(left),
            QColor::fromRgb(colors::warning), false, rows);
        onAccount->setObjectName(onAccountKey);
        column->addWidget(onAccount);
    }
    put(new Panel(rows, QStringLiteral("بابت کدام فاکتور؟"), 16, holder));
}

QWidget *PaymentScreen::_methodPanel()
{
    auto *box = new QWidget;
    auto *column = bareColumn(box, 12);
    auto *chipBox = new QWidget(box);
    auto *chips = new WrapRows(chipBox);
    // The group is exclusive by Qt's default, so checking one chip unchecks the rest.
    auto *group = new QButtonGroup(box);
    const QString style = chipStyle();
    for (const KeyLabel &method : m_draft->setup()->methods) {
        auto *chip = new QPushButton(method.label, chipBox);
        chip->setObjectName(methodKey + method.key);
        chip->setProperty("method", method.key);
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setStyleSheet(style);
        chip->setCursor(Qt::PointingHandCursor);
        group->addButton(chip);
        // A tap only tells the draft. The changed signal then brings _render, which checks chips
        // and rebuilds the destination.
        connect(chip, &QPushButton::clicked, this,
            [this, key = method.key] { m_draft->setMethod(key); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    column->addWidget(chipBox);
    auto *destination = new QWidget(box);
    // Left empty here; _renderMethod puts the destination for the chosen method into it.
    m_destination = bareColumn(destination, 8);
    column->addWidget(destination);
    return new Panel(
        box, _receive() ? QStringLiteral("پول کجا رفت؟") : QStringLiteral("پول از کجا رفت؟"));
}

void PaymentScreen::_renderMethod()
{
    // Recorded first, so _render compares against the method now shown.
    m_shownMethod = m_draft->method();
    clear(m_destination);
    const PaymentSetup &setup = *m_draft->setup();
    const QString &method = m_draft->method();
    QWidget *shown = nullptr;
    // Cash goes to cash accounts; card and bank transfer go to bank accounts; pos goes to
    // terminals; cheque gets its own fields. Any other method shows no destination.
    if (method == QLatin1String("cash")) {
        shown = _destination(QStringLiteral("صندوق"), setup.cashAccounts, m_draft->cashAccountId(),
            [this](qint64 id) { m_draft->setDestination(id, std::nullopt, std::nullopt); });
    } else if (method == QLatin1String("card") || method == QLatin1String("bank_transfer")) {
        shown = _destination(QStringLiteral("حساب بانکی"), setup.bankAccounts,
            m_draft->bankAccountId(),
            [this](qint64 id) { m_draft->setDestination(std::nullopt, id, std::nullopt); });
    } else if (method == QLatin1String("pos")) {
        shown = _destination(QStringLiteral("کارت‌خوان"), setup.terminals,
            m_draft->terminalId(),
            [this](qint64 id) { m_draft->setDestination(std::nullopt, std::nullopt, id); });
    } else if (method == QLatin1String("cheque")) {
        shown = _chequeFields();
    }
    if (shown)
        m_destination->addWidget(shown);
}

QWidget *PaymentScreen::_destination(const QString &label, const std::vector<Option> &options,
    std::optional<qint64> chosen, std::function<void(qint64)> choose)
{
    // With no options there is no row at all. With one option there is nothing to choose, so its
    // name shows as a plain row.
    if (options.empty())
        return nullptr;
    if (options.size() == 1) {
        auto *row = new InfoRow(label, options.front().name);
        row->setObjectName(destinationKey);
        return row;
    }
    auto *box = new QWidget;
    auto *column = bareColumn(box, 6);
    QLabel *title = textLabel(label, TextStyle::label, std::nullopt, box);
    column->addWidget(title);
    auto *list = new QComboBox(box);
    list->setObjectName(destinationKey);
    list->setPlaceholderText(QStringLiteral("انتخاب کنید"));
    for (const Option &option : options)
        list->addItem(option.name, option.id);
    // If nothing is chosen, or the chosen id is not in the list, the index is -1, which leaves the
    // placeholder showing.
    list->setCurrentIndex(chosen ? list->findData(*chosen) : -1);
    title->setBuddy(list);
    // activated fires only on the user's choice, not on the setCurrentIndex above, so building the
    // list changes nothing in the draft.
    connect(list, &QComboBox::activated, this, [list, choose = std::move(choose)](int index) {
        const QVariant id = list->itemData(index);
        if (id.isValid())
            choose(id.toLongLong());
    });
    column->addWidget(list);
    return box;
}

QWidget *PaymentScreen::_chequeFields()
{
    auto *box = new QWidget;
    auto *column = bareColumn(box, 10);
    // Each field under a label that stays once it is typed into, its digits Persian.
    const auto field = [&](const QString &label, const QString &key, const QString &value,
                           Qt::InputMethodHints hints, const QString &example = {}) {
        QLabel *title = textLabel(label, TextStyle::label, QColor::fromRgb(colors::muted), box);
        title->setObjectName(key + QStringLiteral("-label"));
        column->addWidget(title);
        // The stored value is shown with Persian digits, and the PersianDigits validator keeps
        // typed digits that way.
        auto *edit = new QLineEdit(format::faDigits(value), box);
        edit->setObjectName(key);
        edit->setPlaceholderText(example);
        edit->setAccessibleName(label);
        edit->setInputMethodHints(hints);
        edit->setValidator(new PersianDigits(edit));
        title->setBuddy(edit);
        column->addWidget(edit);
        return edit;
    };
    QLineEdit *due = field(QStringLiteral("تاریخ سررسید"), chequeDueKey, m_draft->chequeDue(),
        Qt::ImhDate, QStringLiteral("مثل ۱۴۰۵/۰۹/۳۰"));
    // Each field passes its own text in its own position of setCheque and leaves the other
    // positions empty.
    connect(due, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_draft->setCheque(text, {}, {}, {}); });
    QLineEdit *sayadi = field(QStringLiteral("شناسهٔ صیادی (۱۶ رقم، اختیاری)"), chequeSayadiKey,
        m_draft->chequeSayadi(), Qt::ImhDigitsOnly);
    connect(sayadi, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_draft->setCheque({}, text, {}, {}); });
    // Money received records the cheque's bank. Money paid instead draws from one of the shop's
    // cheque books.
    if (_receive()) {
        QLineEdit *bank = field(
            QStringLiteral("بانک چک (اختیاری)"), chequeBankKey, m_draft->chequeBank(), Qt::ImhNone);
        connect(bank, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_draft->setCheque({}, {}, text, {}); });
        return box;
    }
    const std::vector<Checkbook> &books = m_draft->setup()->checkbooks;
    if (books.empty()) {
        QLabel *none
            = textLabel(noChequeBook, TextStyle::body, QColor::fromRgb(colors::danger), box);
        none->setObjectName(noCheckbookKey);
        column->addWidget(none);
        return box;
    }
    QLabel *title
        = textLabel(QStringLiteral("دسته‌چک"), TextStyle::label, std::nullopt, box);
    column->addWidget(title);
    auto *list = new QComboBox(box);
    list->setObjectName(checkbookKey);
    for (const Checkbook &book : books)
        list->addItem(book.name, book.id);
    // The draft's cheque book is preselected when it is in the list; otherwise findData's -1 is
    // clamped to the first book.
    const int at = m_draft->checkbookId() ? list->findData(*m_draft->checkbookId()) : 0;
    list->setCurrentIndex(std::max(at, 0));
    title->setBuddy(list);
    connect(list, &QComboBox::activated, this, [this, list](int index) {
        m_draft->setCheque({}, {}, {}, list->itemData(index).toLongLong());
    });
    column->addWidget(list);
    return box;
}

QWidget *PaymentScreen::_descriptionPanel()
{
    auto *reference = new QLineEdit;
    reference->setObjectName(referenceKey);
    // The reference is cut to 100 characters as it is typed.
    reference->setMaxLength(referenceLimit);
    connect(reference, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_draft->setReference(text); });
    return new Panel(reference, QStringLiteral("شرح (اختیاری)"));
}

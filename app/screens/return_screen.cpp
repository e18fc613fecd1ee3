/*
 * Builds a dialog for returning goods from one invoice, records the return through the session's
 * journal and reports what the service said. The draft holds the quantities, the refund switch and
 * the account, and `_render` redraws the switch, account row, messages, quantity fields and save
 * button from it and the journal after every change. `_save` turns the draft into a journal entry,
 * awaits the reply, runs the cash hook if money moved, and hands over to `_finish`. If a return
 * for the same invoice is still waiting in the journal, the draft resumes it, and the screen also
 * listens for the journal settling that entry by itself.
 */
#include "return_screen.h"

#include "api/api_exception.h"
#include "api/journal.h"
#include "api/session.h"
#include "async.h"
#include "format.h"
#include "screens/page_frame.h"
#include "ui/bare.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/empty_state.h"
#include "ui/footer_bar.h"
#include "ui/icon_tile.h"
#include "ui/info_row.h"
#include "ui/main_button.h"
#include "ui/panel.h"
#include "ui/persian_digits.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/zv_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace {

// clang-format miscounts the width of Persian text and splits it anew on every run.
// clang-format off
const QString allReturned = QStringLiteral("همهٔ اقلام این فاکتور قبلاً برگشت خورده‌اند.");
const QString offAccount = QStringLiteral("اگر پولی جابه‌جا نشده، مبلغ برگشت از حساب طرف کم می‌شود.");
const QString waitingText = QStringLiteral("این برگشت فرستاده شده و جوابش هنوز نیامده است. با «ثبت برگشت» همان برگشت دوباره فرستاده می‌شود و دو بار ثبت نمی‌شود.");
// clang-format on

constexpr int qtyWidth = 104;

const QString saveLabel = QStringLiteral("ثبت برگشت");

// Shared by the amount line under the panels and the amount row of the done dialog.
const QString amountLabel = QStringLiteral("مبلغ برگشت");

// Says what the service recorded and how much went back; closed by "باشه".
QDialog *doneDialog(const QString &message, const QString &amount, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(ReturnScreen::doneKey);
    const QString title = QStringLiteral("برگشت ثبت شد");
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(10);
    column->addWidget(
        new IconTile(QStringLiteral("check_circle"), Tone::success, 56, false, dialog), 0,
        Qt::AlignHCenter);
    QLabel *heading = textLabel(title, TextStyle::title, std::nullopt, dialog);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    // An empty message from the service leaves out the text line, so the dialog shows only the
    // title and the amount.
    if (!message.isEmpty()) {
        QLabel *text = textLabel(message, TextStyle::body, QColor::fromRgb(colors::muted), dialog);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    auto *amountRow = new InfoRow(amountLabel, amount, std::nullopt, true, dialog);
    amountRow->setObjectName(ReturnScreen::doneAmountKey);
    column->addWidget(amountRow);
    auto *ok = new QPushButton(QStringLiteral("باشه"), dialog);
    ok->setObjectName(ReturnScreen::doneOkKey);
    ok->setProperty("zvButton", buttonLook::filled);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addSpacing(8);
    column->addWidget(ok);
    dialog->setMinimumWidth(360);
    return dialog;
}

} // namespace

// Copies the unit, id, kind and refund accounts out of the invoice, so the screen does not keep a
// reference to it.
ReturnScreen::ReturnScreen(Session &session, const InvoiceDetail &invoice, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_unit(session.unit())
    , m_id(invoice.summary.id)
    , m_sale(invoice.summary.type == QLatin1String("sale"))
    , m_accounts(invoice.actions.refundAccounts)
    , m_draft(invoice)
{
    // A return of this invoice that waits for the service is the one offered, as it was sent.
    if (const std::optional<JournalEntry> kept
        = session.journal().waitingFor(Journal::returned, m_id)) {
        // The resumed draft takes its quantities, refund and account from the entry's body, so the
        // screen shows exactly what was sent; a refusal kept with the entry is shown under the
        // panels.
        m_draft.resume(kept->body);
        // clang-format off
        if (kept->refusal)
            m_error = *kept->refusal + QStringLiteral("\nدر «فروش‌های بدون اینترنت» دوباره بفرستید یا کنار بگذارید.");
        // clang-format on
    }
    setObjectName(key);
    // The dialog is deleted on close, which is why the coroutines below guard `this` with a
    // QPointer across every await.
    setAttribute(Qt::WA_DeleteOnClose);
    QString title = QStringLiteral("برگشت کالا");
    if (invoice.summary.number)
        title += QStringLiteral(" — ") + format::faDigits(*invoice.summary.number);
    QVBoxLayout *column = framePage(this, parent, title);

    // With nothing left to return, only the empty state is built and the constructor returns
    // early; the switch, labels and save button stay unbuilt, so neither `_render` nor the journal
    // connections are ever set up.
    if (m_draft.lines().empty()) {
        auto *empty = new EmptyState(QStringLiteral("undo"), allReturned, {}, {}, this);
        empty->setObjectName(emptyKey);
        column->addWidget(empty, 1);
        return;
    }

    auto *scroller = bareScroller(this);
    auto *page = new QWidget(scroller);
    auto *panels = bareColumn(page, 0);
    panels->addWidget(_linesPanel());
    panels->addWidget(_refundPanel(m_sale));
    m_amount = textLabel({}, TextStyle::strongBody, std::nullopt, page);
    m_amount->setObjectName(amountKey);
    panels->addWidget(m_amount);
    m_errorLine = textLabel({}, TextStyle::body, QColor::fromRgb(colors::danger), page);
    m_errorLine->setObjectName(errorKey);
    panels->addWidget(m_errorLine);
    panels->addStretch(1);
    scroller->setWidget(page);
    column->addWidget(scroller, 1);

    m_save = new MainButton(
        saveLabel, [this] { spawn(_save()); }, QColor::fromRgb(colors::brand), saveKey, this);
    m_save->setFont(textFont(16, 800));
    column->addWidget(new FooterBar(m_save, this));
    // Set by `_linesPanel`, and never null here because the draft has at least one line.
    m_firstQty->setFocus();
    Journal &journal = m_session.journal();
    connect(&journal, &Journal::changed, this, &ReturnScreen::_render);
    // The journal may send the waiting return again by itself (a reconnection) and hear first.
    connect(&journal, &Journal::settled, this,
        [this](const JournalEntry &entry, const JournalAnswer &answer) {
            // Other entries are ignored, and so is the answer while `_save` is awaiting its own
            // submit, since `_save` handles that answer itself.
            if (entry.key != m_draft.key() || m_busy)
                return;
            m_draft.setWaiting(false);
            if (answer.recorded) {
                spawn(_finish(answer.message, format::money(m_draft.amountRial(), m_unit)));
                return;
            }
            m_error = answer.message;
            _render();
        });
    _render();
}

// Builds one row per returnable line; each quantity field is named `qtyKey` plus the line id,
// which `_render` relies on to find the fields again.
QWidget *ReturnScreen::_linesPanel()
{
    auto *rows = new QWidget;
    auto *list = bareColumn(rows, 12);
    for (const InvoiceLineView &line : m_draft.lines()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(line.name, TextStyle::strongBody, std::nullopt, rows));
        QString left = QStringLiteral("قابل برگشت: ") + format::qty(line.returnableQty);
        if (line.unit && !line.unit->isEmpty())
            left += QLatin1Char(' ') + *line.unit;
        texts->addWidget(textLabel(left, TextStyle::body, QColor::fromRgb(colors::muted), rows));
        row->addLayout(texts, 1);
        auto *qty = new QLineEdit(rows);
        qty->setObjectName(qtyKey + QString::number(line.lineId));
        qty->setPlaceholderText(QStringLiteral("تعداد"));
        qty->setAccessibleName(QStringLiteral("تعداد"));
        qty->setAlignment(Qt::AlignCenter);
        qty->setFixedWidth(qtyWidth);
        qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        qty->setValidator(new PersianDigits(qty));
        qty->setText(format::faDigits(m_draft.quantity(line.lineId)));
        qty->setReadOnly(m_draft.waiting());
        // `textEdited` fires only on user edits, not on `setText`, so filling the field from the
        // draft does not feed back into it.
        connect(qty, &QLineEdit::textEdited, this, [this, id = line.lineId](const QString &text) {
            m_draft.setQuantity(id, text);
            _render();
        });
        row->addWidget(qty, 0, Qt::AlignVCenter);
        list->addLayout(row);
        if (!m_firstQty)
            m_firstQty = qty;
    }
    return new Panel(rows, QStringLiteral("اقلام"));
}

QWidget *ReturnScreen::_refundPanel(bool sale)
{
    auto *box = new QWidget;
    auto *column = bareColumn(box, 12);

    auto *switchRow = new QHBoxLayout;
    switchRow->addWidget(
        textLabel(sale
                ? QStringLiteral("پولش را به مشتری پس دادم")
                : QStringLiteral("پولش را از تأمین‌کننده پس گرفتم"),
            TextStyle::strongBody, std::nullopt, box),
        1);
    // When the refund is locked, the switch gets an empty callback, and `_render` also keeps it
    // disabled.
    std::function<void(bool)> change;
    if (!m_draft.refundLocked()) {
        change = [this](bool on) {
            m_draft.setRefund(on);
            _render();
        };
    }
    m_refund = new ZvSwitch(m_draft.refund(), change, box);
    m_refund->setObjectName(refundKey);
    switchRow->addWidget(m_refund, 0, Qt::AlignVCenter);
    column->addLayout(switchRow);

    m_accountRow = new QWidget(box);
    auto *accountColumn = bareColumn(m_accountRow, 6);
    auto *accountLabel = textLabel(
        sale ? QStringLiteral("از کدام صندوق یا بانک؟") : QStringLiteral("به کدام صندوق یا بانک؟"),
        TextStyle::label, std::nullopt, m_accountRow);
    accountColumn->addWidget(accountLabel);
    m_account = new QComboBox(m_accountRow);
    m_account->setObjectName(accountKey);
    for (const Option &account : m_accounts)
        m_account->addItem(account.name, account.id);
    // If the draft's account id is not among the items, `findData` gives -1 and the combo shows no
    // selection.
    if (m_draft.account())
        m_account->setCurrentIndex(m_account->findData(*m_draft.account()));
    accountLabel->setBuddy(m_account);
    // `activated` fires only on a user choice, so restoring the index above does not write back
    // into the draft.
    connect(m_account, &QComboBox::activated, this,
        [this](int index) { m_draft.setAccount(m_account->itemData(index).toLongLong()); });
    accountColumn->addWidget(m_account);
    column->addWidget(m_accountRow);

    m_note = textLabel(offAccount, TextStyle::body, QColor::fromRgb(colors::muted), box);
    m_note->setObjectName(noteKey);
    column->addWidget(m_note);
    return new Panel(box);
}

void ReturnScreen::_render()
{
    // The screen counts as busy both during its own submit and while the journal reports the
    // draft's entry as out, for example when the journal resends it on reconnection.
    const bool busy = m_busy || m_session.journal().out(m_draft.key());
    m_refund->setChecked(m_draft.refund());
    m_refund->setEnabled(!m_draft.waiting() && !m_draft.refundLocked());
    m_accountRow->setVisible(m_draft.refund());
    m_account->setEnabled(!m_draft.waiting());
    m_note->setVisible(!m_draft.refund());
    QStringList said;
    if (m_error)
        said << *m_error;
    if (m_draft.waiting())
        said << waitingText;
    m_errorLine->setText(said.join(QLatin1Char('\n')));
    m_errorLine->setVisible(!said.isEmpty());
    // Quantity fields are found by name prefix, so any line edit under this dialog whose name
    // starts with `qtyKey` is locked while the return waits.
    for (QLineEdit *qty : findChildren<QLineEdit *>())
        if (qty->objectName().startsWith(qtyKey))
            qty->setReadOnly(m_draft.waiting());
    const qint64 amount = m_draft.amountRial();
    m_amount->setText(amountLabel + QStringLiteral(": ") + format::money(amount, m_unit));
    // For example, an amount of 0 shows the bare label, while any positive amount is appended
    // after a dash, and "در حال ثبت…" replaces both while busy.
    m_save->setText(busy ? QStringLiteral("در حال ثبت…")
            : amount > 0 ? saveLabel + QStringLiteral(" — ") + format::money(amount, m_unit)
                         : saveLabel);
    m_save->setEnabled(!busy);
}

// Gives no callback without a cash hook, with the refund off, or with no account chosen; otherwise
// it captures everything by value, so it can run after the screen is gone.
std::function<void()> ReturnScreen::_cashMoved() const
{
    if (!m_cash || !m_draft.refund() || !m_draft.account())
        return {};
    // A sale's goods back: money out to the customer; a purchase's: money back in.
    const qint64 rials = m_sale ? -m_draft.amountRial() : m_draft.amountRial();
    return [cash = m_cash, account = *m_draft.account(), rials] { cash(account, rials); };
}

QCoro::Task<> ReturnScreen::_save()
{
    Journal &journal = m_session.journal();
    // A second press, or a press while the journal is already sending this entry, does nothing.
    if (m_busy || journal.out(m_draft.key()))
        co_return;
    if (const std::optional<QString> refused = m_draft.refusal()) {
        m_error = refused;
        _render();
        co_return;
    }
    // The amount text and the cash callback are taken before the await, because the dialog may be
    // deleted while the reply is pending.
    const QString amount = format::money(m_draft.amountRial(), m_unit);
    const std::function<void()> moved = _cashMoved();
    // No entry means no quantity was entered, and the user is told so instead of sending anything.
    std::optional<JournalEntry> entry = m_draft.entry(m_id);
    if (!entry) {
        m_error = QStringLiteral("هنوز کالایی اضافه نکرده‌اید.");
        _render();
        co_return;
    }
    // The key is copied now because the entry itself is moved into the journal.
    const QString sentKey = entry->key;
    m_busy = true;
    m_error.reset();
    _render();

    QPointer<ReturnScreen> self(this);
    std::exception_ptr failure;
    std::optional<QString> message;
    try {
        const json::Json reply = co_await journal.submit(std::move(*entry));
        message = json::textForm(reply, "message");
    } catch (const ApiException &error) {
        if (self)
            m_error = error.message;
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed meanwhile: the journal keeps what needs keeping, and the invoice screen reloads.
    if (self) {
        m_busy = false;
        // If the journal still holds the sent entry, no answer came, so the draft turns waiting
        // and the quantity fields and account lock.
        m_draft.setWaiting(journal.holds(sentKey));
        _render();
    }
    if (failure)
        std::rethrow_exception(failure);
    // Runs only when a reply arrived, and runs even if the screen was closed, since the money
    // moved either way.
    if (message && moved)
        moved();
    if (self && message)
        co_await _finish(*message, amount);
}

QCoro::Task<> ReturnScreen::_finish(QString message, QString amount)
{
    QPointer<ReturnScreen> self(this);
    // A fresh key means a later `settled` for the entry just sent no longer matches this draft.
    m_draft.renewKey();
    co_await awaitFinished(doneDialog(message, amount, this));
    // The done dialog is modal and awaited; if the screen was closed meanwhile, `returned` is not
    // emitted.
    if (!self)
        co_return;
    Q_EMIT returned();
    accept();
}

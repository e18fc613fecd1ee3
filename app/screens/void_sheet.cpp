/*
 * Builds the modal sheet that voids an invoice. If the invoice's actions carry a refusal, the
 * sheet shows only that. Otherwise it asks for a reason and, when the invoice offers ways to
 * handle its money, for one of them. _void() checks the inputs and the journal, sends the void
 * with m_busy set, tells the session's journal and closes the sheet. Every change of busy or error
 * state reaches the widgets through _render().
 */
#include "void_sheet.h"

#include "api/api_exception.h"
#include "api/docs.h"
#include "api/journal.h"
#include "api/session.h"
#include "async.h"
#include "ui/colors.h"
#include "ui/labeled_field.h"
#include "ui/main_button.h"
#include "ui/message_bar.h"
#include "ui/text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// clang-format miscounts the width of Persian text and splits it anew on every run.
// clang-format off
const QString warning = QStringLiteral("فاکتور باطل می‌شود و سندش برگشت می‌خورد. این کار برگشت ندارد.");
// clang-format on

constexpr int reasonLimit = 500;
constexpr int sheetWidth = 480;

} // namespace

VoidSheet::VoidSheet(Session &session, const InvoiceDetail &invoice, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_id(invoice.summary.id)
    , m_handling(invoice.actions.voidHandling)
{
    setObjectName(key);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    const QString title = QStringLiteral("ابطال فاکتور");
    setWindowTitle(title);
    setFixedWidth(sheetWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    QLabel *heading = textLabel(title, TextStyle::subtitle, std::nullopt, this);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::ExtraBold);
    heading->setFont(headingFont);
    column->addWidget(heading);

    if (invoice.actions.voidRefusal) {
        QLabel *refusal = textLabel(
            *invoice.actions.voidRefusal, TextStyle::body, QColor::fromRgb(colors::danger), this);
        refusal->setObjectName(refusalKey);
        column->addWidget(refusal);
        // Returns before the reason field, error line and button exist, so a refusal sheet has no
        // button and _render() never runs.
        return;
    }

    column->addWidget(textLabel(warning, TextStyle::body, QColor::fromRgb(colors::muted), this));
    m_reason = new LabeledField(QStringLiteral("دلیل ابطال"), reasonKey, {}, this);
    // The reason is capped at 500 characters in the field itself.
    m_reason->edit()->setMaxLength(reasonLimit);
    column->addWidget(m_reason);

    if (!m_handling.empty()) {
        column->addWidget(
            textLabel(QStringLiteral("با پولی که برای این فاکتور گرفته یا داده شده چه کنیم؟"),
                TextStyle::strongBody, std::nullopt, this));
        // Each radio stores its option's key in m_chosen when switched on. Radios with one parent
        // exclude each other, so one key is chosen at a time, and none until the cashier picks.
        for (const KeyLabel &option : m_handling) {
            auto *radio = new QRadioButton(option.label, this);
            // The object name is handlingKey followed by the option's key.
            radio->setObjectName(handlingKey + option.key);
            connect(radio, &QRadioButton::toggled, this, [this, key = option.key](bool on) {
                if (on)
                    m_chosen = key;
            });
            column->addWidget(radio);
        }
    }

    m_errorLine = textLabel({}, TextStyle::body, QColor::fromRgb(colors::danger), this);
    m_errorLine->setObjectName(errorKey);
    // Its line is kept while it is silent, so that the fields and the button stay put.
    m_errorLine->setMinimumHeight(m_errorLine->fontMetrics().lineSpacing());
    QSizePolicy keep = m_errorLine->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_errorLine->setSizePolicy(keep);
    column->addWidget(m_errorLine);

    m_confirm = new MainButton(
        QStringLiteral("باطل کن"), [this] { spawn(_void()); }, QColor::fromRgb(colors::danger),
        confirmKey, this);
    m_confirm->setFixedHeight(50);
    column->addWidget(m_confirm);
    m_reason->edit()->setFocus();
    _render();
}

// The error line keeps its height while hidden, so showing an error moves nothing. While busy, the
// button shows that the request is in progress and is disabled.
void VoidSheet::_render()
{
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    m_confirm->setText(m_busy ? QStringLiteral("در حال ثبت…") : QStringLiteral("باطل کن"));
    m_confirm->setEnabled(!m_busy);
}

QCoro::Task<> VoidSheet::_void()
{
    // A second press while the request is out does nothing.
    if (m_busy)
        co_return;
    const QString reason = m_reason->edit()->text();
    // Docs::checkVoid judges the options, the chosen key and the reason together; any refusal
    // shows on the error line and nothing is sent.
    switch (Docs::checkVoid(m_handling, m_chosen, reason)) {
    case Docs::VoidCheck::noReason:
        m_error = QStringLiteral("دلیل ابطال را بنویسید.");
        _render();
        co_return;
    case Docs::VoidCheck::noHandling:
        m_error
            = QStringLiteral("یکی از گزینه‌های پول را انتخاب کنید.");
        _render();
        co_return;
    case Docs::VoidCheck::ready:
        break;
    }
    // A message from Docs::voidWaiting about this invoice in the journal also stops the void and
    // shows as the error.
    if (const std::optional<QString> waiting = Docs::voidWaiting(m_session.journal(), m_id)) {
        m_error = waiting;
        _render();
        co_return;
    }
    m_busy = true;
    m_error.reset();
    _render();

    QPointer<VoidSheet> self(this);
    std::exception_ptr failure;
    try {
        Docs docs(m_session.api());
        // Copies are taken before the await, so that the journal can still be told after the
        // request returns even if the sheet is gone.
        const std::optional<QString> handling = m_chosen;
        Session &session = m_session;
        const qint64 id = m_id;
        const QString message = co_await docs.voidInvoice(id, handling, reason);
        session.journal().tellVoided(id, handling);
        if (self) {
            // The service's message goes to a message bar on the parent, because this sheet closes
            // right after.
            if (QWidget *under = parentWidget(); under && !message.isEmpty())
                showMessageBar(under, message);
            m_busy = false;
            Q_EMIT voided();
            accept();
        }
        co_return;
    } catch (const ApiException &error) {
        if (self)
            m_error = error.message;
    } catch (...) {
        // Other failures are kept until the busy state is reset, then rethrown to the caller.
        failure = std::current_exception();
    }
    if (self) {
        m_busy = false;
        _render();
    }
    if (failure)
        std::rethrow_exception(failure);
}

/*
 * Turns journal answers and voids into shift-log entries and gives the drawer-shift desk its close
 * check. The constructor connects to the journal's settled and voided signals and to the session's
 * changes, then hands the desk a check that calls back here. Cash payments to one of the till's
 * cash boxes become cash moves. Returns become refunds when the invoice is a sale of the log's
 * shift, and cash moves otherwise. Each log write is started with spawn. The log is held through a
 * QPointer, so every handler stops once it is gone.
 */
#include "shift_money.h"

#include "api/journal.h"
#include "api/session.h"
#include "api/till.h"
#include "async.h"
#include "format.h"
#include "platform/clock.h"
#include "shift_desk.h"
#include "store.h"

#include <algorithm>

ShiftMoney::ShiftMoney(
    Session &session, Till &till, ShiftLog &log, ShiftDesk &desk, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_till(till)
    , m_log(&log)
{
    Journal &journal = session.journal();
    connect(&journal, &Journal::settled, this, &ShiftMoney::_settled);
    connect(&journal, &Journal::voided, this, &ShiftMoney::_voided);
    connect(&session, &Session::changed, this, &ShiftMoney::_own);
    // The check holds only a QPointer to this object, so once this object is destroyed it answers
    // none and the desk lets the shift close.
    desk.setCloseCheck(
        [self = QPointer<ShiftMoney>(this)]() -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await self->closeCheck();
        });
    // Called once here as well, so a profile already signed in gives the log its owner without
    // waiting for a change.
    _own();
}

void ShiftMoney::_own()
{
    const std::optional<Profile> &profile = m_session.profile();
    // Skipped while there is no profile or its email is empty.
    if (m_log && profile && !profile->email.isEmpty())
        spawn(m_log->useOwner(profile->email, profile->shopName));
}

bool ShiftMoney::_drawer(std::optional<qint64> accountId) const
{
    // No account id, or no till setup loaded yet, means the money did not touch a drawer.
    if (!accountId || !m_till.setup())
        return false;
    const std::vector<Option> &boxes = m_till.setup()->cashAccounts;
    return std::any_of(boxes.begin(), boxes.end(),
        [&accountId](const Option &box) { return box.id == *accountId; });
}

void ShiftMoney::_settled(const JournalEntry &entry, const JournalAnswer &answer)
{
    // Only answers the service recorded count.
    if (!answer.recorded || !m_log)
        return;
    const json::Json &body = entry.body;
    try {
        if (entry.kind == Journal::payment) {
            if (json::text(body, "method") != QLatin1String("cash")
                || !_drawer(json::optInteger(body, "account_id")))
                return;
            const qint64 amount = json::integer(body, "amount_rial");
            // Any direction but "pay" counts as money in. For example, 5000 received moves +5000,
            // and 5000 paid moves format::clampedMinus(0, 5000).
            const bool in = json::text(body, "direction") != QLatin1String("pay");
            spawn(m_log->moveCash(in ? amount : format::clampedMinus(0, amount)));
        } else if (entry.kind == Journal::returned) {
            const json::Json &invoice = json::object(answer.reply, "invoice");
            const qint64 amount = json::integer(invoice, "total_rial");
            const bool cash
                = json::flag(body, "refund") && _drawer(json::optInteger(body, "account_id"));
            // With no invoice id the parent is 0, and saleOf(0) decides the branch.
            const qint64 parent = entry.invoiceId.value_or(0);
            if (m_log->saleOf(parent)) {
                // One of the shift's own sales: its figures are net of what came back.
                spawn(m_log->refund(ShiftRefund {parent, ShiftRefund::returned, amount,
                    cash ? amount : 0, Clock::current().now(), entry.key}));
            } else if (cash) {
                // A purchase's goods back bring money in; a sale's send it out.
                const bool in = json::text(invoice, "type").contains(QLatin1String("purchase"));
                spawn(m_log->moveCash(in ? amount : format::clampedMinus(0, amount)));
            }
        }
    } catch (const json::FormatError &) {
        // The journal took the reply as readable; what it cannot tell of the drawer it leaves.
    }
}

void ShiftMoney::_voided(qint64 invoiceId, const std::optional<QString> &handling)
{
    if (!m_log)
        return;
    const ShiftSale *sale = m_log->saleOf(invoiceId);
    if (!sale)
        return; // not a sale of this shift at this till: its drawer is not ours to tell
    // What the customer paid in cash goes back from this drawer when the money is refunded.
    const bool cash = handling == QStringLiteral("refund") && sale->method == QLatin1String("cash");
    // The whole sale total is booked as the refund, and the cash part is non-zero only for a cash
    // sale refunded in money. A card sale of 80000 gives 80000 with 0 cash.
    const qint64 left = sale->total;
    spawn(m_log->refund(ShiftRefund {invoiceId, ShiftRefund::voided, left, cash ? left : 0,
        Clock::current().now(), std::nullopt}));
}

QCoro::Task<std::optional<QString>> ShiftMoney::closeCheck()
{
    QPointer<ShiftMoney> self(this);
    Journal &journal = m_session.journal();
    const Journal::Counts before = journal.counts();
    // Resends only when some waiting entry has not been refused, since refused ones are not
    // expected to go through.
    if (before.outbox > before.refused)
        co_await journal.resendMine();
    // The resend may outlive this object or the log.
    if (!self || !m_log)
        co_return std::nullopt;
    int waiting = 0;
    int refused = 0;
    for (const JournalEntry &entry : journal.outbox()) {
        const bool ours = std::any_of(m_log->sales().begin(), m_log->sales().end(),
            [&entry](const ShiftSale &sale) { return sale.key == entry.key; });
        if (!ours)
            continue;
        // An outbox entry whose key matches a shift sale counts as refused when it holds a
        // refusal, otherwise as waiting.
        ++(entry.refusal ? refused : waiting);
    }
    if (waiting == 0 && refused == 0)
        co_return std::nullopt;
    // clang-format off
    QString why = QStringLiteral("نوبت بسته نشد: %1 فروش این نوبت هنوز در حساب فروشگاه ثبت نشده است").arg(format::faDigits(waiting + refused));
    QStringList parts;
    // With 2 waiting and 1 refused, the head gives 3, followed by both parts joined.
    if (waiting > 0)
        parts << QStringLiteral("%1 فروش منتظر ارسال است؛ اینترنت را وصل کنید تا فرستاده شود").arg(format::faDigits(waiting));
    if (refused > 0)
        parts << QStringLiteral("%1 فروش را سرور نپذیرفت؛ در «فروش‌های بدون اینترنت» دوباره بفرستید یا با دلیل کنار بگذارید").arg(format::faDigits(refused));
    // clang-format on
    why += QStringLiteral(". ") + parts.join(QStringLiteral("، و ")) + QLatin1Char('.');
    co_return why;
}

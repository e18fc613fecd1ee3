/*
 * Keeps the user's offline sales in step with the journal's outbox. Journal counts are cached and
 * read again on each journal change, and `changed` is re-emitted. The limits, the counts and the
 * refused total all come from that cache. Posting runs one send at a time. Setting aside writes a
 * record to the shift log before it drops the entry from the journal. The dialog version checks
 * the journal again after the dialog, because the entry may have been sent or recorded while it
 * was open.
 */
#include "sale_outbox.h"

#include "api/session.h"
#include "async.h"
#include "desktop/store.h"
#include "dialogs/set_aside_dialog.h"
#include "format.h"
#include "platform/clock.h"
#include "ui/dialogs.h"

#include <QPointer>

// Provisional sales are named by their provisional number. Any other entry is named by its kind,
// with its invoice number when it has one.
QString waitingName(const JournalEntry &entry)
{
    if (entry.provisional)
        return QStringLiteral("فروش ") + format::provisionalNumber(entry.provisional->number);
    QString name = entry.kind == Journal::returned ? QStringLiteral("برگشت")
        : entry.kind == Journal::payment ? QStringLiteral("دریافت یا پرداخت")
                                         : QStringLiteral("فروش");
    if (entry.invoiceNumber)
        name += QStringLiteral(" فاکتور ") + format::faDigits(*entry.invoiceNumber);
    return name;
}

SaleOutbox::SaleOutbox(Session &session, ShiftLog &shift, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_shift(shift)
{
    // The counts are refreshed before the signal, so listeners read the new numbers.
    connect(&m_session.journal(), &Journal::changed, this, [this] {
        _count();
        Q_EMIT changed();
    });
    _count();
}

void SaleOutbox::_count()
{
    m_counts = m_session.journal().counts();
}

// Hours are whole hours since the oldest waiting sale, so 2h59m counts as 2. The count limit is
// checked first, and reaching either limit stops offline selling.
std::optional<QString> SaleOutbox::full(const TillSettings &limits) const
{
    const int waiting = m_counts.outbox;
    const qint64 hours
        = m_counts.oldest ? m_counts.oldest->secsTo(Clock::current().now()) / 3600 : 0;
    // clang-format off
    if (waiting >= limits.offlineMaxSales)
        return QStringLiteral("%1 فروش بدون اینترنت منتظر ارسال است و بیش از این روی این کامپیوتر نگه داشته نمی‌شود. تا وصل شدن اینترنت فقط قیمت‌ها را می‌توانید ببینید.").arg(format::faDigits(waiting));
    if (hours >= limits.offlineMaxHours)
        return QStringLiteral("قدیمی‌ترین فروش بدون اینترنت %1 ساعت است که منتظر ارسال است. تا وصل شدن اینترنت فقط قیمت‌ها را می‌توانید ببینید.").arg(format::faDigits(hours));
    // clang-format on
    return std::nullopt;
}

QString SaleOutbox::refusedNotice(const JournalEntry &entry)
{
    // clang-format off
    return QStringLiteral("%1 ثبت نشد: %2\nدر «فروش‌های بدون اینترنت» دوباره بفرستید یا کنار بگذارید.").arg(waitingName(entry), entry.refusal.value_or(QString()));
    // clang-format on
}

QCoro::Task<std::optional<SaleOutbox::Posted>> SaleOutbox::post()
{
    // A second call while a send is out returns nothing and does not wait for the first.
    if (m_posting)
        co_return std::nullopt;
    m_posting = true;
    QPointer<SaleOutbox> self(this);
    // Started without a connection, the user's own entries are known by their profile.
    co_await m_session.confirmProfile();
    if (!self)
        co_return std::nullopt;
    // The count is taken before the resend so `fewer` can compare. The cache is refreshed only
    // through the journal's changed signal.
    const int waiting = m_counts.outbox;
    const bool reached = co_await m_session.journal().resendMine();
    if (!self)
        co_return std::nullopt;
    m_posting = false;
    co_return Posted {reached, m_counts.outbox < waiting};
}

QCoro::Task<std::optional<ApiException>> SaleOutbox::resend(QString key)
{
    QPointer<SaleOutbox> self(this);
    try {
        co_await m_session.journal().resend(key);
    } catch (const ApiException &error) {
        if (!self)
            co_return std::nullopt;
        // A refusal whose entry has left the journal counts as settled. Only an unreached service,
        // or an entry still held, gives back the error.
        if (error.status != 0 && !m_session.journal().holds(key))
            co_return std::nullopt;
        co_return error;
    }
    co_return std::nullopt;
}

bool SaleOutbox::setAside(const QString &key, const QString &reason)
{
    Journal &journal = m_session.journal();
    const std::optional<JournalEntry> kept = journal.entry(key);
    // The call fails when the reason is blank, the entry is missing, the entry is neither waiting
    // nor refused, or the entry is out right now.
    if (reason.trimmed().isEmpty() || !kept || (!kept->inOutbox() && !kept->refusal)
        || journal.out(key))
        return false;
    // An entry without a provisional part is recorded with number 0 and its own amount, or 0. It
    // is then named by `waitingName`.
    SetAsideSale record {key, kept->provisional ? kept->provisional->number : 0,
        kept->provisional ? kept->provisional->total : kept->amount.value_or(0), reason.trimmed(),
        kept->refusal.value_or(QString()), Clock::current().now()};
    if (!kept->provisional)
        record.what = waitingName(*kept);
    // The record is written first: a sale leaves the outbox only once it is on record.
    spawn(m_shift.setAside(std::move(record)));
    return journal.drop(key);
}

QCoro::Task<std::optional<QString>> SaleOutbox::askSetAside(QString key, QWidget *over)
{
    const std::optional<JournalEntry> kept = m_session.journal().entry(key);
    if (!kept || (!kept->inOutbox() && !kept->refusal))
        co_return std::nullopt;
    QPointer<SaleOutbox> self(this);
    auto *dialog = new SetAsideDialog(waitingName(*kept), kept->refusal.value_or(QString()), over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await awaitFinished(dialog);
    if (!self || result != QDialog::Accepted)
        co_return std::nullopt;
    // The journal is checked again because the entry may have gone out, or been recorded, while
    // the dialog was open.
    const Journal &journal = m_session.journal();
    // clang-format off
    if (journal.out(key))
        co_return QStringLiteral("%1 همین حالا دوباره فرستاده شده است؛ تا جوابش نیامده، کنار گذاشته نمی‌شود.").arg(waitingName(*kept));
    // clang-format on
    if (!journal.holds(key))
        co_return QStringLiteral("%1 ثبت شد؛ کنار گذاشته نشد.").arg(waitingName(*kept));
    if (!setAside(key, dialog->reason()))
        co_return QStringLiteral("کنار گذاشته نشد؛ دوباره امتحان کنید.");
    co_return std::nullopt;
}

void SaleOutbox::acknowledge(const QString &key)
{
    spawn(m_shift.acknowledge(key));
}

/*
 * Carries out the document operations on an invoice and builds a return request. Docs holds only
 * the ApiClient reference. Its static helpers decide which way an invoice settles, whether a void
 * may be sent and with what body, and what the PDF file is named, while invoicePdf and voidInvoice
 * do the network work as coroutines. ReturnDraft is filled once from an InvoiceDetail and edited
 * through setters, each of which renews the client key unless the draft is waiting. body and entry
 * then turn the draft into a request and a journal entry. resume restores a waiting return so that
 * its key and contents match what was sent.
 */
#include "docs.h"

#include "api_client.h"
#include "format.h"
#include "local_file.h"
#include "platform/private_files.h"
#include "pos_models.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// Sales and purchase returns bring money in, and purchases and sale returns send it out. Any other
// type string gives none, including one that differs only in case.
std::optional<SettleDirection> Docs::directionOf(const QString &type)
{
    if (type == QLatin1String("sale") || type == QLatin1String("purchase_return"))
        return SettleDirection::receive;
    if (type == QLatin1String("purchase") || type == QLatin1String("sale_return"))
        return SettleDirection::pay;
    return std::nullopt;
}

// A user without payment rights gives none, whatever the invoice type. So does an invoice with
// less than 1 rial left (0 or a negative balance), or one without a contact.
std::optional<SettleDirection> Docs::_settleable(
    const InvoiceSummary &invoice, bool canCreatePayments)
{
    if (!canCreatePayments || invoice.remainingRial < 1 || !invoice.contactId)
        return std::nullopt;
    return directionOf(invoice.type);
}

// Anything that is not receive maps to pay, so the two enum values map one to one onto the
// service's words.
QString directionKey(SettleDirection direction)
{
    return direction == SettleDirection::receive ? QStringLiteral("receive")
                                                 : QStringLiteral("pay");
}

// Builds the name one character at a time, so the result has the input's length plus the suffix.
// Control characters below 0x20 and the nine separator or reserved characters each become a
// hyphen. For example, "12/34:a" gives "12-34-a.pdf", while an empty name or ".." gives
// "invoice.pdf".
QString Docs::fileName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool unsafe = c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c);
        safe.append(unsafe ? QLatin1Char('-') : c);
    }
    // A name of dots alone would name the folder or its parent.
    if (safe.isEmpty() || std::all_of(safe.begin(), safe.end(), [](QChar c) { return c == u'.'; }))
        safe = QStringLiteral("invoice");
    return safe + QStringLiteral(".pdf");
}

// The bytes are fetched first, so a service error propagates before anything touches the disk.
QCoro::Task<QString> Docs::invoicePdf(qint64 id, QString name)
{
    const QByteArray pdf = co_await m_api.bytes(QStringLiteral("/invoices/%1/pdf").arg(id));
    // The shared temporary folder is open to every user of the computer: the PDF goes into a
    // folder of this user's own, where no one else can plant a link at its name.
    const std::optional<QString> folder = localfile::privateTemporaryFolder();
    if (!folder)
        throw FileWriteError("the invoice PDF could not be written");
    // fileName replaces path separators and dot-only names, so filePath cannot lead outside the
    // private folder.
    const QString path = QDir(*folder).filePath(fileName(name));
    QFile file;
    // A short write or a failed flush fails just like a failed open, so a partially written PDF is
    // never returned as the path.
    if (!privatefiles::openWrite(file, path) || file.write(pdf) != pdf.size() || !file.flush())
        throw FileWriteError("the invoice PDF could not be written");
    file.close();
    co_return path;
}

// The reason is checked before the handling, so a blank reason wins when both are missing. A
// handling is required only when the service offered at least one, and its value is not compared
// with the offered keys.
Docs::VoidCheck Docs::checkVoid(const std::vector<KeyLabel> &offered,
    const std::optional<QString> &handling, const QString &reason)
{
    if (reason.trimmed().isEmpty())
        return VoidCheck::noReason;
    if (!offered.empty() && !handling)
        return VoidCheck::noHandling;
    return VoidCheck::ready;
}

// The reason is sent trimmed, matching the blank test in checkVoid. payment_handling is left out,
// not sent as null, when none was chosen.
json::Json Docs::voidBody(const std::optional<QString> &handling, const QString &reason)
{
    json::Json body = {{"reason", json::toStd(reason.trimmed())}};
    if (handling)
        body["payment_handling"] = json::toStd(*handling);
    return body;
}

// Asks the journal for an entry waiting on this invoice and words the message by its kind. A
// waiting return gets the return phrase, and any other kind gets the receipt-or-payment phrase.
std::optional<QString> Docs::voidWaiting(const Journal &journal, qint64 invoiceId)
{
    const std::optional<JournalEntry> waiting = journal.waitingOn(invoiceId);
    if (!waiting)
        return std::nullopt;
    const QString what = waiting->kind == Journal::returned ? QStringLiteral("یک برگشت کالا")
                                                            : QStringLiteral("یک دریافت یا پرداخت");
    // clang-format off
    return QStringLiteral("%1 از این فاکتور هنوز روی همین کامپیوتر منتظر جواب سرویس است. تا آن ثبت یا کنار گذاشته نشود، فاکتور باطل نمی‌شود؛ وگرنه پولش از دفترها جا می‌ماند.").arg(what);
    // clang-format on
}

// The POST's failure is kept in `failure` rather than handled inside the catch, because a handler
// may not contain co_await. The follow-up request runs after the try block.
QCoro::Task<QString> Docs::voidInvoice(qint64 id, std::optional<QString> handling, QString reason)
{
    std::optional<ApiException> failure;
    try {
        const json::Json reply = co_await m_api.post(
            QStringLiteral("/invoices/%1/void").arg(id), voidBody(handling, reason));
        co_return json::textForm(reply, "message");
    } catch (const ApiException &error) {
        failure = error;
    }
    // A void has no key. A 409, no answer or a gateway's error may hide one that was done (the
    // network stack sends a POST again by itself when a kept-alive connection closes, and the
    // second one meets the voided invoice): the invoice as the service keeps it now tells.
    const int status = failure->status;
    // Only a conflict, status 0 or a 5xx goes on to the check. A 422, for example, is rethrown as
    // it came.
    if (status != 409 && status != 0 && status < 500)
        throw *failure;
    // A failure of the check itself, whether a network error or malformed JSON, leaves voided
    // false. The original POST error is then thrown, not the check's.
    bool voided = false;
    try {
        const json::Json invoice = co_await m_api.get(invoices::detailPath(id));
        voided = InvoiceDetail::fromJson(invoice).summary.status == QLatin1String("void");
    } catch (const ApiException &) {
    } catch (const json::FormatError &) {
    }
    if (!voided)
        throw *failure;
    // The service's own message never arrived with the failed POST, so a fixed one is returned
    // instead.
    co_return QStringLiteral("فاکتور باطل شد.");
}

// Keeps only the lines that still have something to return, in the invoice's order. The refund
// starts on when the service asks for it by default, and is both on and locked for a walk-in
// customer's sale. The account is the one marked default, else the first offered, else none.
ReturnDraft::ReturnDraft(const InvoiceDetail &detail)
    : m_number(detail.summary.number)
    , m_key(newSaleKey())
{
    for (const InvoiceLineView &line : detail.lines) {
        if (line.returnableQty > 0)
            m_lines.push_back(line);
    }
    const InvoiceActions &actions = detail.actions;
    const bool sale = detail.summary.type == QLatin1String("sale");
    m_refundLocked = actions.walkIn && sale;
    m_refund = actions.refundByDefault || (actions.walkIn && sale);
    for (const Option &account : actions.refundAccounts) {
        if (account.isDefault) {
            m_account = account.id;
            break;
        }
    }
    if (!m_account && !actions.refundAccounts.empty())
        m_account = actions.refundAccounts.front().id;
}

QString ReturnDraft::path(qint64 invoiceId)
{
    return QStringLiteral("/invoices/%1/return").arg(invoiceId);
}

// While waiting, edits are ignored so the draft stays identical to its journal entry. Otherwise
// any edit gets a new key, even one that leaves the value unchanged.
void ReturnDraft::setQuantity(qint64 lineId, const QString &text)
{
    if (m_waiting)
        return;
    m_qty.insert(lineId, text);
    renewKey();
}

// A locked refund ignores every call, not only one that would switch it off.
void ReturnDraft::setRefund(bool refund)
{
    if (m_refundLocked || m_waiting)
        return;
    m_refund = refund;
    renewKey();
}

void ReturnDraft::setAccount(std::optional<qint64> accountId)
{
    if (m_waiting)
        return;
    m_account = accountId;
    renewKey();
}

// Overwrites quantities, refund, account and key with the sent values and does not renew the key,
// so resending repeats the same request. Quantities of lines absent from the body are cleared,
// while m_lines and the lock keep the constructor's values. Once m_waiting is set, every setter
// refuses edits.
void ReturnDraft::resume(const json::Json &body)
{
    m_qty.clear();
    for (const json::Json &line : json::list(body, "lines"))
        m_qty.insert(json::integer(line, "line_id"), json::textForm(line, "qty"));
    m_refund = json::flag(body, "refund");
    m_account = json::optInteger(body, "account_id");
    m_key = json::text(body, "client_key");
    m_waiting = true;
}

// Returns none when body is none, so no entry exists for a return without a quantity above 0.
std::optional<JournalEntry> ReturnDraft::entry(qint64 invoiceId) const
{
    std::optional<json::Json> sent = body();
    if (!sent)
        return std::nullopt;
    JournalEntry entry;
    entry.key = m_key;
    entry.kind = Journal::returned;
    entry.path = path(invoiceId);
    entry.body = std::move(*sent);
    entry.invoiceId = invoiceId;
    entry.invoiceNumber = m_number;
    entry.amount = amountRial();
    return entry;
}

void ReturnDraft::renewKey()
{
    m_key = newSaleKey();
}

// Prices each line in proportion to what is typed: total × typed / invoiced, rounded, then summed
// with clamping. For a line of 3 units totalling 90,000 rial, typing 1 gives 30,000. A line adds
// nothing when its quantity does not parse or is not above 0, or when its invoiced qty is 0, so
// there is no division by zero.
qint64 ReturnDraft::amountRial() const
{
    qint64 sum = 0;
    for (const InvoiceLineView &line : m_lines) {
        const std::optional<double> qty = format::parseQuantity(m_qty.value(line.lineId));
        if (qty && *qty > 0 && line.qty > 0)
            sum = format::clampedPlus(
                sum, format::clampedRound(double(line.totalRial) * (*qty / line.qty)));
    }
    return sum;
}

// Reports only the first line, in line order, whose typed text quantityText rejects, and names
// that line in the message.
std::optional<QString> ReturnDraft::refusal() const
{
    // clang-format miscounts the width of Persian text and splits it anew on every run.
    // clang-format off
    static const QString separated = QStringLiteral("تعداد «%1» جداکننده دارد. عدد را بی‌جداکننده بنویسید و برای اعشار «٫» بزنید.");
    // clang-format on
    for (const InvoiceLineView &line : m_lines) {
        if (!format::quantityText(m_qty.value(line.lineId)))
            return separated.arg(line.name);
    }
    return std::nullopt;
}

// The pattern accepts only ASCII digits with at most one point, such as "2", "2." or ".5". Any
// other text, or one that reads as zero, leaves the line out.
std::optional<json::Json> ReturnDraft::body() const
{
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]*)?|\\.[0-9]+")));
    json::Json lines = json::Json::array();
    for (const InvoiceLineView &line : m_lines) {
        const std::optional<QString> text = format::quantityText(m_qty.value(line.lineId));
        if (!text || !decimal.match(*text).hasMatch() || text->toDouble() <= 0)
            continue; // empty, unreadable, separated or zero: nothing of this line goes back
        lines.push_back({{"line_id", line.lineId}, {"qty", json::toStd(*text)}});
    }
    if (lines.empty())
        return std::nullopt;
    json::Json body
        = {{"client_key", json::toStd(m_key)}, {"lines", std::move(lines)}, {"refund", m_refund}};
    // account_id goes only with a refund, as an explicit null when no account is set. Without a
    // refund the field is left out.
    if (m_refund)
        body["account_id"] = m_account ? json::Json(*m_account) : json::Json(nullptr);
    return body;
}

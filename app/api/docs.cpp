#include "docs.h"

#include "api_client.h"
#include "format.h"
#include "platform/folders.h"
#include "pos_models.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

std::optional<SettleDirection> Docs::directionOf(const QString &type)
{
    if (type == QLatin1String("sale") || type == QLatin1String("purchase_return"))
        return SettleDirection::receive;
    if (type == QLatin1String("purchase") || type == QLatin1String("sale_return"))
        return SettleDirection::pay;
    return std::nullopt;
}

std::optional<SettleDirection> Docs::_settleable(
    const InvoiceSummary &invoice, bool canCreatePayments)
{
    if (!canCreatePayments || invoice.remainingRial < 1 || !invoice.contactId)
        return std::nullopt;
    return directionOf(invoice.type);
}

QString directionKey(SettleDirection direction)
{
    return direction == SettleDirection::receive ? QStringLiteral("receive")
                                                 : QStringLiteral("pay");
}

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

QCoro::Task<QString> Docs::invoicePdf(qint64 id, QString name)
{
    const QByteArray pdf = co_await m_api.bytes(QStringLiteral("/invoices/%1/pdf").arg(id));
    const QString path = QDir(Folders::current().temporary()).filePath(fileName(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pdf) != pdf.size()
        || !file.flush())
        throw FileWriteError("the invoice PDF could not be written");
    file.close();
    co_return path;
}

Docs::VoidCheck Docs::checkVoid(const std::vector<KeyLabel> &offered,
    const std::optional<QString> &handling, const QString &reason)
{
    if (reason.trimmed().isEmpty())
        return VoidCheck::noReason;
    if (!offered.empty() && !handling)
        return VoidCheck::noHandling;
    return VoidCheck::ready;
}

json::Json Docs::voidBody(const std::optional<QString> &handling, const QString &reason)
{
    json::Json body = {{"reason", json::toStd(reason.trimmed())}};
    if (handling)
        body["payment_handling"] = json::toStd(*handling);
    return body;
}

QCoro::Task<QString> Docs::voidInvoice(qint64 id, std::optional<QString> handling, QString reason)
{
    const json::Json reply = co_await m_api.post(
        QStringLiteral("/invoices/%1/void").arg(id), voidBody(handling, reason));
    co_return json::textForm(reply, "message");
}

QCoro::Task<QString> Docs::returnGoods(qint64 id, json::Json body)
{
    const json::Json reply
        = co_await m_api.post(QStringLiteral("/invoices/%1/return").arg(id), std::move(body));
    co_return json::textForm(reply, "message");
}

ReturnDraft::ReturnDraft(const InvoiceDetail &detail)
    : m_key(newSaleKey())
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

void ReturnDraft::setQuantity(qint64 lineId, const QString &text)
{
    m_qty.insert(lineId, text);
    renewKey();
}

void ReturnDraft::setRefund(bool refund)
{
    if (m_refundLocked)
        return;
    m_refund = refund;
    renewKey();
}

void ReturnDraft::setAccount(std::optional<qint64> accountId)
{
    m_account = accountId;
    renewKey();
}

void ReturnDraft::renewKey()
{
    m_key = newSaleKey();
}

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

std::optional<QString> ReturnDraft::refusal() const
{
    for (const InvoiceLineView &line : m_lines) {
        if (!format::quantityText(m_qty.value(line.lineId)))
            return QStringLiteral("تعداد «%1» جداکننده دارد. عدد را بی‌جداکننده بنویسید "
                                  "و "
                                  "برای اعشار «٫» بزنید.")
                .arg(line.name);
    }
    return std::nullopt;
}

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
    if (m_refund)
        body["account_id"] = m_account ? json::Json(*m_account) : json::Json(nullptr);
    return body;
}

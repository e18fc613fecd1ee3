// The sale screen's completion of a sale: the amount handed over, the recording, and what
// follows it on this computer (the shift log, the drawer, the receipt, the confirmation).

#include "sale_state.h"

#include "screens/sale/drawer_actions.h"

#include "api/catalogue.h"
#include "api/session.h"
#include "api/till.h"
#include "async.h"
#include "desktop/printing.h"
#include "desktop/receipt.h"
#include "desktop/shift_desk.h"
#include "dialogs/sale_done_dialog.h"
#include "dialogs/tender_dialog.h"
#include "format.h"
#include "platform/clock.h"
#include "screens/invoice_screen.h"
#include "ui/dialogs.h"

#include <QCalendar>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The day and the time on this computer, the day in the Persian calendar as the service writes
// an invoice's date: a temporary receipt kept for days must say which day it was.
QString dayAndTime(const QDateTime &at)
{
    // Splits the date into the Jalali calendar's year, month and day, then puts the local clock
    // time after them.
    const QCalendar persian(QCalendar::System::Jalali);
    const QCalendar::YearMonthDay day = persian.partsFromDate(at.date());
    // An invalid date has no parts in that calendar, so the receipt shows only the time.
    if (!day.isValid())
        return format::clock(at.time());
    // The year is padded to four digits and the month and day to two, so year 1403, month 2, day 5
    // gives 1403/02/05, then a space and the clock time.
    return QStringLiteral("%1/%2/%3 ")
               .arg(day.year, 4, 10, QLatin1Char('0'))
               .arg(day.month, 2, 10, QLatin1Char('0'))
               .arg(day.day, 2, 10, QLatin1Char('0'))
        + format::clock(at.time());
}

// The sale as it was sent, taken before the till empties its cart.
struct SaleSnapshot
{
    std::vector<SoldLine> lines;
    std::optional<Quote> quote;
    QString method;
    QString methodLabel;
    // Only the customer's name is kept, not the whole customer.
    std::optional<QString> customer;
    // Set only for a cash sale; `snapshot` leaves it empty for every other method.
    std::optional<qint64> tendered;
};

// Turns cart lines into sold lines. A line is whole when its quantity has no fraction, so 2.0 is
// whole and 1.5 is not. Its total is price × quantity rounded through clampedRound: 12000 rial ×
// 1.5 gives 18000.
std::vector<SoldLine> soldLines(const std::vector<CartLine> &lines)
{
    std::vector<SoldLine> sold;
    for (const CartLine &line : lines) {
        const bool whole = line.qty == std::trunc(line.qty);
        sold.push_back(SoldLine {line.item.variantId, line.item.name, line.qty, whole,
            format::clampedRound(double(line.item.priceRial) * line.qty), line.item.unit});
    }
    return sold;
}

// Without a setup, or with no method of that key in it, the key itself becomes the label.
QString methodLabel(const std::optional<PosSetup> &setup, const QString &key)
{
    if (setup)
        for (const PayMethod &method : setup->methods)
            if (method.key == key)
                return method.label;
    return key;
}

// Reads everything from the till at once, so the receipt and the done dialog can be built after
// the till has moved on. An amount handed over is kept only for cash: a card or bank sale never
// shows one.
SaleSnapshot snapshot(const Till &till, std::optional<qint64> tendered)
{
    SaleSnapshot sale;
    sale.lines = soldLines(till.lines());
    sale.quote = till.quote();
    sale.method = till.method();
    sale.methodLabel = methodLabel(till.setup(), sale.method);
    if (till.customer())
        sale.customer = till.customer()->name;
    if (sale.method == QLatin1String("cash"))
        sale.tendered = tendered;
    return sale;
}

ReceiptData receiptOf(const SaleSnapshot &sale, const InvoiceSummary &invoice, const QDateTime &at,
    const std::optional<Profile> &profile)
{
    ReceiptData data;
    // A profile with an empty shop name falls back to the built-in name, as having no profile
    // does.
    data.shop
        = profile && !profile->shopName.isEmpty() ? profile->shopName : QStringLiteral("زلورا");
    data.title = ReceiptData::saleTitle;
    data.number = invoice.number;
    // The service's invoice date is used when it sent a non-empty one; otherwise the receipt shows
    // only the local clock time.
    data.date = invoice.date && !invoice.date->isEmpty() ? *invoice.date : format::clock(at.time());
    for (const SoldLine &line : sale.lines)
        data.lines.push_back(ReceiptLine {line.name, line.qty, line.unit, line.total});
    // Without a quote the cart was never priced here: the invoice's total stands for it all.
    data.subtotal = sale.quote ? sale.quote->subtotalRial : invoice.totalRial;
    // Discount and VAT are zero without a quote, so subtotal minus discount plus VAT is still the
    // invoice total.
    data.discount = sale.quote ? sale.quote->extraRial : 0;
    data.vat = sale.quote ? sale.quote->vatRial : 0;
    // The total comes from the service's invoice, never from the local quote, even when a quote
    // exists.
    data.total = invoice.totalRial;
    data.customer = sale.customer;
    if (profile)
        data.cashier = profile->name;
    data.method = sale.methodLabel;
    data.tendered = sale.tendered;
    return data;
}

// A sale kept in the outbox, as its temporary receipt shows it.
ReceiptData provisionalReceiptOf(const JournalEntry &entry, const std::vector<SoldLine> &lines,
    const QString &methodLabel, const std::optional<QString> &customer, const QDateTime &at,
    const std::optional<Profile> &profile)
{
    // The entry must carry a provisional part, since it is read without a check. Its own subtotal,
    // discount, VAT, total and amount handed over are what the receipt prints, not the till's
    // quote.
    const Provisional &shown = *entry.provisional;
    ReceiptData data;
    data.shop
        = profile && !profile->shopName.isEmpty() ? profile->shopName : QStringLiteral("زلورا");
    data.title = ReceiptData::provisionalTitle;
    data.number = format::provisionalNumber(shown.number);
    // The full Jalali date goes on this receipt, unlike the recorded sale's receipt, which may
    // show only the time.
    data.date = dayAndTime(at);
    for (const SoldLine &line : lines)
        data.lines.push_back(ReceiptLine {line.name, line.qty, line.unit, line.total});
    data.subtotal = shown.subtotal;
    data.discount = shown.discount;
    data.vat = shown.vat;
    data.total = shown.total;
    data.customer = customer;
    if (profile)
        data.cashier = profile->name;
    data.method = methodLabel;
    data.tendered = shown.tendered;
    // Marks the receipt as temporary, apart from its provisional title and number.
    data.provisional = true;
    return data;
}

// The print of a receipt, as often as the cashier asks for it; true once the printer took it.
std::function<QCoro::Task<bool>()> receiptPrint(
    ReceiptData receipt, TillSettings settings, QString unit, QString name)
{
    // The lambda holds its own copies of the receipt, settings, unit and name, so the done dialog
    // can reprint after the sale state has moved on. Each call builds the PDF anew and gives back
    // printPdf's answer.
    return [receipt, settings, unit, name]() -> QCoro::Task<bool> {
        co_return co_await printPdf(receiptPdf(receipt, settings, unit), settings, name);
    };
}

// Builds the text of the done dialog. The number is shown in Persian digits, or as a dash when the
// service gave none. Remaining shows only when more than zero is owed.
SaleDone doneOf(const SaleResult &sale, std::optional<qint64> tendered, const QString &unit)
{
    const InvoiceSummary &invoice = sale.invoice;
    SaleDone done;
    done.message = sale.message;
    done.number = invoice.number ? format::faDigits(*invoice.number) : QStringLiteral("—");
    done.total = format::money(invoice.totalRial, unit);
    if (invoice.remainingRial > 0)
        done.remaining = format::money(invoice.remainingRial, unit);
    // Change shows only when the amount handed over exceeds the total: 500000 against 430000 gives
    // change, while exactly 430000 gives none.
    if (tendered && *tendered > invoice.totalRial)
        done.change = format::moneyBetween(*tendered, invoice.totalRial, unit);
    return done;
}

} // namespace

// Suggests round amounts the customer may hand over, in rial. The total is taken in the shown unit
// and rounded up. In toman, 1234567 rial becomes 123457. Each step gives the next multiple
// strictly above: 150000, 200000, 500000 and 1000000 toman. Multiplied back by 10 and sorted, the
// two smallest are kept: 1500000 and 2000000 rial.
std::vector<qint64> SaleScreenState::tenderGuesses(qint64 totalRial, const QString &unit)
{
    // A toman is ten rial; any other unit is taken as rial itself.
    const qint64 perUnit = unit == format::toman ? 10 : 1;
    // Rounds up any part of a shown unit, so 1234567 rial shows as 123457 toman, not 123456.
    const qint64 shown = totalRial / perUnit + (totalRial % perUnit > 0 ? 1 : 0);
    std::vector<qint64> guesses;
    for (const qint64 step : {50000, 100000, 500000, 1000000}) {
        qint64 guess = 0;
        // shown / step + 1 is strictly above, so a total already on a step, such as 100000,
        // suggests 150000 rather than itself.
        if (__builtin_add_overflow(shown / step, 1, &guess)
            || __builtin_mul_overflow(guess, step * perUnit, &guess))
            continue; // past any amount a drawer could hold
        // Steps can meet on one amount: 950000 gives 1000000 for both the 50000 and the 100000
        // step, and it is kept once.
        if (std::find(guesses.begin(), guesses.end(), guess) == guesses.end())
            guesses.push_back(guess);
    }
    std::sort(guesses.begin(), guesses.end());
    // At most two guesses are returned; overflow can leave fewer.
    guesses.resize(std::min<size_t>(guesses.size(), 2));
    return guesses;
}

// Only the wide till, with an amount handed over, a quote and the cash method, can be short. The
// shortfall is total minus amount: 430000 against 400000 is 30000. An equal or larger amount gives
// none.
std::optional<qint64> SaleScreenState::tenderShort() const
{
    const std::optional<Quote> &quote = m_till->quote();
    if (!m_wide || !m_tendered || !quote || m_till->method() != QLatin1String("cash")
        || *m_tendered >= quote->totalRial)
        return std::nullopt;
    return format::clampedMinus(quote->totalRial, *m_tendered);
}

void SaleScreenState::setTendered(qint64 rials)
{
    // The signal lets the views redraw the shortfall and the change from the new amount.
    m_tendered = rials;
    Q_EMIT totalsChanged();
}

QCoro::Task<> SaleScreenState::askTendered(QWidget *over)
{
    QPointer<SaleScreenState> self(this);
    auto *dialog = new TenderDialog(unit(), over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await awaitFinished(dialog);
    // The state can be destroyed while the dialog is open, and a cancel keeps the earlier amount.
    if (!self || result != QDialog::Accepted)
        co_return;
    // Text that does not parse as an amount in the current unit also leaves the earlier amount as
    // it was.
    if (const std::optional<qint64> rials = format::parseAmount(dialog->text(), unit()))
        setTendered(*rials);
}

QCoro::Task<> SaleScreenState::sell(QWidget *over)
{
    // A look-only screen, a till that may not sell, an empty cart, or a sale or quote already in
    // flight ends here with no notice.
    if (lookOnly() || !canSell() || m_till->lines().empty() || m_till->selling()
        || m_till->quoting())
        co_return;
    // Each co_await below can outlive this state or the view. Both are rechecked through these
    // pointers before they are used.
    QPointer<SaleScreenState> self(this);
    QPointer<QWidget> view(over);
    const QString unit = this->unit();
    // Less handed over than the total is no cash sale paid in full; what is owed belongs to a
    // customer's credit sale, not here.
    if (const std::optional<qint64> missing = tenderShort()) {
        m_notice = QStringLiteral("مبلغ دریافتی %1 کم است؛ مبلغ دریافتی را درست کنید.")
                       .arg(format::money(*missing, unit));
        _redraw();
        co_return;
    }
    // An earlier warning is cleared before sending, so only this sale's outcome is shown.
    m_notice.reset();
    _redraw();
    // The narrow till takes no amount handed over; one typed while the window was wide is not
    // this sale's.
    const SaleSnapshot sold = snapshot(*m_till, m_wide ? m_tendered : std::nullopt);

    if (m_offline) {
        // Offline, only the methods that `methods()` offers now can be kept in the outbox.
        const std::vector<PayMethod> offered = methods();
        if (std::none_of(offered.begin(), offered.end(),
                [&sold](const PayMethod &method) { return method.key == sold.method; })) {
            m_notice = QStringLiteral("بدون اینترنت، این روش پرداخت نیست؛ روش دیگری انتخاب کنید.");
            _redraw();
            co_return;
        }
        std::optional<JournalEntry> kept;
        try {
            // The sale is kept in the journal at once. A refusal comes back as an ApiException,
            // whose message becomes the notice while the cart stays.
            kept = m_till->sellHere(sold.tendered);
        } catch (const ApiException &error) {
            m_notice = error.message;
            _redraw();
            co_return;
        }
        m_tendered.reset();
        co_await _keptHere(std::move(*kept), sold.lines, sold.methodLabel, sold.customer, view);
        co_return;
    }

    // A reply that cannot be read is given status 200, not 0. In `_saleFailed` it is then shown as
    // a general failure and does not switch the till offline.
    std::optional<ApiException> failure;
    SaleResult sale;
    try {
        sale = co_await m_till->sell();
    } catch (const ApiException &error) {
        failure = error;
    } catch (const json::FormatError &) {
        failure = ApiException(ApiException::generalMessage(), 200);
    }
    if (!self)
        co_return;
    // With selling through an outage on, a sale in doubt waits in the outbox and frees the
    // cart, as a sale made offline does.
    if (failure && m_till->inDoubt() && m_prefs->offlineSales() && sold.quote) {
        if (std::optional<JournalEntry> kept = m_till->doubtToOutbox(sold.tendered)) {
            // Status 0 means the service was not reached, so the screen also turns to offline
            // selling.
            if (failure->status == 0)
                _wentOffline();
            m_tendered.reset();
            co_await _keptHere(std::move(*kept), sold.lines, sold.methodLabel, sold.customer, view);
            co_return;
        }
    }
    // A failure that could not be moved to the outbox keeps the cart for a second press.
    if (failure) {
        _saleFailed(*failure);
        co_return;
    }

    // The shift log, the drawer and the price list followed the journal's answer already.
    m_tendered.reset();
    // The drawer is opened only for cash; other methods go straight to the receipt.
    if (sold.method == QLatin1String("cash"))
        drawer::afterCash(*this, view, DrawerOpening::cashSale);
    const QDateTime at = Clock::current().now();
    const InvoiceSummary &invoice = sale.invoice;

    const ReceiptData receipt = receiptOf(sold, invoice, at, m_session.profile());
    const TillSettings settings = m_prefs->values();
    const QString name
        = QStringLiteral("receipt-") + invoice.number.value_or(QString::number(invoice.id));
    const std::function<QCoro::Task<bool>()> print = receiptPrint(receipt, settings, unit, name);
    // The receipt prints while the cashier reads the confirmation.
    if (m_wide && settings.autoPrint)
        spawn(printOrSay(view, print));

    // Left empty on the narrow till, so the done dialog offers no reprint there.
    std::function<void()> again;
    if (m_wide)
        again = [view, print] { spawn(printOrSay(view, print)); };
    auto *dialog = new SaleDoneDialog(doneOf(sale, sold.tendered, unit), again, view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int choice = co_await awaitFinished(dialog);
    if (!self)
        co_return;
    // Accepted means the cashier asked to see the invoice. The view is checked because it may have
    // closed during the dialog.
    if (choice == QDialog::Accepted && view) {
        co_await InvoiceScreen::show(m_session, invoice.id, view, cashHook());
        if (!self)
            co_return;
    }
    if (m_wide)
        Q_EMIT focusWanted(SaleFocus::search);
}

// Finishes a sale kept on this computer. It logs it to the shift with invoice id 0 and no number,
// under the journal key, provisional number and total. `_saleSettled` later settles that log entry
// by the same key. It opens the drawer for cash, lowers local stock, prints a temporary receipt
// and shows a provisional done dialog.
QCoro::Task<> SaleScreenState::_keptHere(JournalEntry entry, std::vector<SoldLine> lines,
    QString methodLabel, std::optional<QString> customer, QWidget *over)
{
    QPointer<SaleScreenState> self(this);
    QPointer<QWidget> view(over);
    const QString unit = this->unit();
    const QDateTime at = Clock::current().now();
    const Provisional &shown = *entry.provisional;
    // The method is read from the journal entry's cart, as the entry was written.
    const QString method = json::text(entry.cart, "method");
    ShiftSale logged {0, std::nullopt, shown.total, method, methodLabel, at, lines};
    logged.key = entry.key;
    logged.provisionalNumber = shown.number;
    logged.provisionalTotal = shown.total;
    spawn(m_shift->record(std::move(logged)));
    if (method == QLatin1String("cash"))
        drawer::afterCash(*this, view, DrawerOpening::cashSale);
    // A cart without a warehouse lowers stock with no warehouse given.
    const std::optional<qint64> warehouse = json::optInteger(entry.cart, "warehouse_id");
    for (const SoldLine &line : lines)
        m_catalogue->lowerStock(warehouse, line.variantId, line.qty);

    const ReceiptData receipt
        = provisionalReceiptOf(entry, lines, methodLabel, customer, at, m_session.profile());
    const TillSettings settings = m_prefs->values();
    const QString name = QStringLiteral("receipt-provisional-") + QString::number(shown.number);
    const std::function<QCoro::Task<bool>()> print = receiptPrint(receipt, settings, unit, name);
    if (m_wide && settings.autoPrint)
        spawn(printOrSay(view, print));
    // Redraws so the emptied cart and the new outbox count show before the dialog opens.
    _redraw();

    SaleDone done;
    done.provisional = true;
    done.message = QStringLiteral("روی همین کامپیوتر ماند و با وصل شدن اینترنت ثبت "
                                  "می‌شود.");
    done.number = format::provisionalNumber(shown.number);
    done.total = format::money(shown.total, unit);
    // Change is worked out from the entry's own figures, as for a recorded sale.
    if (shown.tendered && *shown.tendered > shown.total)
        done.change = format::moneyBetween(*shown.tendered, shown.total, unit);
    std::function<void()> again;
    if (m_wide)
        again = [view, print] { spawn(printOrSay(view, print)); };
    auto *dialog = new SaleDoneDialog(done, again, view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitFinished(dialog);
    if (self && m_wide)
        Q_EMIT focusWanted(SaleFocus::search);
}

// Status 0 also switches the screen offline. No failure means the sale was recorded, or it is no
// longer held as waiting.
QCoro::Task<> SaleScreenState::resendRefused(QString key)
{
    QPointer<SaleScreenState> self(this);
    const std::optional<ApiException> failure = co_await m_outbox->resend(std::move(key));
    if (!self || !failure)
        co_return;
    if (failure->status == 0)
        _wentOffline();
    m_notice = failure->message;
    _redraw();
}

bool SaleScreenState::setAside(const QString &key, const QString &reason)
{
    return m_outbox->setAside(key, reason);
}

QCoro::Task<> SaleScreenState::askSetAside(QString key, QWidget *over)
{
    QPointer<SaleScreenState> self(this);
    // A notice comes back only when the sale could not be set aside; otherwise nothing is shown.
    const std::optional<QString> notice = co_await m_outbox->askSetAside(std::move(key), over);
    if (!self || !notice)
        co_return;
    m_notice = *notice;
    _redraw();
}

void SaleScreenState::acknowledge(const QString &key)
{
    m_outbox->acknowledge(key);
}

void SaleScreenState::_saleSettled(const JournalEntry &entry, const JournalAnswer &answer)
{
    // Sent again by the journal, not awaited by `sell`: the cashier is told here.
    const bool unseen = !m_till->selling();
    // An unrecorded answer gets a notice only when no sale is in flight. During `sell`, its own
    // failure path tells the cashier instead.
    if (!answer.recorded) {
        if (unseen)
            m_notice = QStringLiteral("فروش در انتظار ثبت نشد: ") + answer.message;
        _redraw();
        return;
    }
    std::optional<InvoiceSummary> invoice;
    std::vector<SoldLine> lines;
    // A failed invoice parse leaves no invoice, so nothing is logged or announced. A failed lines
    // parse keeps the invoice and logs it with no lines.
    try {
        invoice = InvoiceSummary::fromJson(json::object(answer.reply, "invoice"));
        lines = soldLines(Till::linesOf(entry.cart));
    } catch (const json::FormatError &) {
        // The journal took the reply as readable; a cart of another shape is logged without lines.
    }
    // An outbox sale is already in the shift log under its key. It is settled with the service's
    // invoice, and the notice pairs its provisional number with the invoice number.
    if (entry.inOutbox()) {
        // The price list and the drawer follow once the whole outbox is posted.
        if (invoice) {
            spawn(m_shift->settle(
                entry.key, invoice->id, invoice->number, invoice->totalRial, entry.servedTotal));
            m_notice.good(QStringLiteral("فروش %1 ثبت شد؛ فاکتور %2.")
                              .arg(format::provisionalNumber(entry.provisional->number),
                                  invoice->number ? format::faDigits(*invoice->number)
                                                  : QStringLiteral("—")));
        }
        _redraw();
        return;
    }
    // A sale that never went through the outbox is logged here for the first time, labelled by the
    // current setup's method.
    if (invoice) {
        const QString method = json::text(entry.cart, "method");
        spawn(m_shift->record(ShiftSale {invoice->id, invoice->number, invoice->totalRial, method,
            methodLabel(m_till->setup(), method), Clock::current().now(), std::move(lines)}));
        if (unseen)
            m_notice.good(QStringLiteral("فروش در انتظار ثبت شد؛ فاکتور ")
                + (invoice->number ? format::faDigits(*invoice->number) : QStringLiteral("—"))
                + QLatin1Char('.'));
    }
    spawn(syncList()); // the service's stock has changed
    // The desk is refreshed only when it is being served.
    if (m_desk->served())
        spawn(m_desk->refresh());
    _redraw();
}

// Status 0 marks the service as unreached: the screen goes offline and the notice adds that
// pressing again will not record the sale twice.
void SaleScreenState::_saleFailed(const ApiException &failure)
{
    // The cart, its key and the amount handed over stay: a second press is the very same sale.
    if (failure.status == 0) {
        _wentOffline();
        m_notice = failure.message + QLatin1Char('\n')
            + QStringLiteral("اگر اتصال قطع شد، دوباره «ثبت فروش» را بزنید. فروش دو بار ثبت "
                             "نمی‌شود.");
    } else {
        m_notice = failure.message;
    }
    // A sale whose outcome is unknown gets its extra explanation under either message.
    if (m_till->inDoubt())
        *m_notice += QLatin1Char('\n') + saleInDoubtText;
    _redraw();
}

/*
 * Shows the till's shift report and the cash drawer side by side. The start side is a scroller
 * whose page is rebuilt on every redraw: figures, sales by method, best sellers, offline sales,
 * drawer moves, refunds and a note. The end side is a drawer card, either for opening a shift or
 * for counting and closing one. Both sides redraw on ShiftDesk::changed and ShiftLog::changed, but
 * the drawer is rebuilt only when the Drawer summary from _drawerShown differs, so the two
 * long-lived amount fields keep their text and focus. Opening and closing are coroutines that ask
 * the desk first and then restart the local log, holding QPointer guards across every await.
 */
#include "report_section.h"

#include "api/api_exception.h"
#include "async.h"
#include "desktop/note_count_dialog.h"
#include "desktop/offline_lines.h"
#include "desktop/parts/desk_card.h"
#include "desktop/shift_desk.h"
#include "desktop/store.h"
#include "format.h"
#include "json.h"
#include "platform/clock.h"
#include "ui/amount_input_formatter.h"
#include "ui/bare.h"
#include "ui/big_amount.h"
#include "ui/colors.h"
#include "ui/dialog_buttons.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/info_row.h"
#include "ui/main_button.h"
#include "ui/notice_box.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <limits>

namespace {

// clang-format miscounts the width of Persian text and splits it anew on every run.
// clang-format off
const QString servedNote = QStringLiteral("نقدی کشو را سرور حساب می‌کند: موجودی اول نوبت، فروش نقدی و پول نقدی که در نوبت برای فاکتورها و برگشتی‌ها گرفته یا پس داده شده. پولی که جدا از این‌ها از کشو برداشته شود در آن نیست.");
// _report picks this note when the desk is not served, and servedNote when it is.
const QString localNote = QStringLiteral("این گزارش فروش‌هایی است که از همین برنامه ثبت شده، با پول نقدی که همین برنامه برای فاکتورها و برگشتی‌ها گرفته یا پس داده. فروش و برگشتی از پنل یا گوشی در آن نیست.");
// clang-format on

constexpr int drawerWidth = 380;

// An amount field with the unit word inside it at the end side.
class UnitEdit : public QLineEdit
{
public:
    // The suffix label is a child of the edit, so it is drawn over it. `key` becomes the object
    // name, and the validator is parented to the edit.
    UnitEdit(const QString &unitWord, const QString &key, QWidget *parent)
        : QLineEdit(parent)
        , m_suffix(textLabel(unitWord, TextStyle::body, QColor::fromRgb(colors::muted), this))
    {
        setObjectName(key);
        setValidator(new AmountInputFormatter(this));
        setInputMethodHints(Qt::ImhDigitsOnly);
        m_suffix->setWordWrap(false);
        // Clicks on the unit word fall through to the edit beneath it, so the caret can still be
        // placed there.
        m_suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Gives the label its real width before the first resizeEvent reads it to reserve room.
        m_suffix->adjustSize();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLineEdit::resizeEvent(event);
        // Reserves the suffix width plus an 8 px gap on the end side, so typed digits never run
        // under the unit word. A 40 px suffix gives a 48 px margin: on the left in right-to-left,
        // on the right otherwise.
        const int room = m_suffix->width() + 8;
        const bool rtl = isRightToLeft();
        setTextMargins(rtl ? room : 0, 0, rtl ? 0 : room, 0);
        // Sets the suffix 14 px in from the end edge. In right-to-left that is x = 14. Otherwise a
        // 300 px edit with a 40 px suffix puts it at 300 − 14 − 40 = 246. It is centred
        // vertically.
        const int x = rtl ? 14 : width() - 14 - m_suffix->width();
        m_suffix->move(x, (height() - m_suffix->height()) / 2);
    }

private:
    QLabel *m_suffix;
};

// A thin track filled from the start side to a share of its width.
class ShareBar : public QWidget
{
public:
    // `share` is a fraction of the width. _sales clamps it to [0, 1] before passing it in.
    ShareBar(qreal share, QColor colour, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_share(share)
        , m_colour(std::move(colour))
    {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A radius of half the height gives round ends. The grey track is painted full width
        // before any fill.
        const qreal radius = height() / 2.0;
        painter.setBrush(QColor::fromRgb(colors::softGrey));
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        const qreal filled = width() * m_share;
        // A share of zero or less leaves only the track, with no zero-width rounded fill drawn.
        if (filled <= 0)
            return;
        // The start side is on the right in right-to-left. For example, width 200 and share 0.25
        // give filled 50 and x 150.
        const qreal x = isRightToLeft() ? width() - filled : 0;
        painter.setBrush(m_colour);
        painter.drawRoundedRect(QRectF(x, 0, filled, height()), radius, radius);
    }

private:
    qreal m_share;
    QColor m_colour;
};

// A caption above an amount with its unit word.
QWidget *figureCard(
    const QString &caption, const QString &value, const QString &unitWord, const QColor &colour)
{
    // The caller gets the DeskCard wrapper, not the inner box, so object names set on the result
    // land on the card.
    auto *box = new QWidget;
    auto *column = bareColumn(box, 6);
    column->addWidget(textLabel(caption, TextStyle::label, std::nullopt, box));
    column->addWidget(new BigAmount(value, unitWord, colour, TextStyle::heading, box));
    return new DeskCard(box);
}

QLabel *heading(const QString &text, TextStyle style, QWidget *parent)
{
    return textLabel(text, style, std::nullopt, parent);
}

QWidget *fieldBlock(const QString &label, QLineEdit *edit, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = bareColumn(block, 6);
    auto *title = textLabel(label, TextStyle::label, std::nullopt, block);
    // The buddy lets the label's mnemonic move focus into the edit.
    title->setBuddy(edit);
    column->addWidget(title);
    column->addWidget(edit);
    // The section keeps its long-lived fields hidden while no card holds them, in the constructor
    // and in _renderDrawer, so placing one in a block must show it again.
    edit->show();
    return block;
}

qint64 magnitude(qint64 d)
{
    // Absolute value of a difference. The lowest qint64 has no positive counterpart, so it maps to
    // the highest instead of overflowing on negation.
    return d == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                   : (d < 0 ? -d : d);
}

// A question with "انصراف" and one confirming button carrying `yesKey`.
QMessageBox *confirmation(const QString &text, const QString &yesKey, QWidget *parent)
{
    // Starts with no buttons so that exactly two are added. Callers find the accepting one by
    // `yesKey` and compare it with clickedButton after the dialog finishes.
    auto *dialog = new QMessageBox(
        QMessageBox::NoIcon, QStringLiteral("بستن نوبت"), text, QMessageBox::NoButton, parent);
    dialog->setObjectName(QStringLiteral("shift-close-dialog"));
    dialog->addButton(QStringLiteral("انصراف"), QMessageBox::RejectRole);
    QAbstractButton *yes = dialog->addButton(QStringLiteral("بستن نوبت"), QMessageBox::AcceptRole);
    yes->setObjectName(yesKey);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

} // namespace

// The counted and opening fields are made once here and live as long as the section. Drawer cards
// borrow them through fieldBlock and hand them back when replaced.
ReportSection::ReportSection(
    ShiftDesk &desk, ShiftLog &log, QString unit, Print print, Say say, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_log(log)
    , m_unit(std::move(unit))
    , m_print(std::move(print))
    , m_say(std::move(say))
    , m_counted(new UnitEdit(_unitWord(), countedKey, this))
    , m_opening(new UnitEdit(_unitWord(), openingKey, this))
    , m_start(bareScroller(this))
    , m_end(bareScroller(this))
{
    setObjectName(QStringLiteral("report-section"));
    // Hidden until a drawer card places them.
    m_counted->hide();
    m_opening->hide();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The report side takes the spare width; the drawer side is pinned to drawerWidth.
    row->addWidget(m_start, 1);
    m_end->setFixedWidth(drawerWidth);
    row->addWidget(m_end);

    // Every keystroke in the count redraws the difference notice. Enter in the opening field opens
    // a shift just as the button does.
    connect(m_counted, &QLineEdit::textChanged, this, &ReportSection::_showDifference);
    connect(m_opening, &QLineEdit::returnPressed, this, [this] { spawn(_open()); });
    connect(&m_desk, &ShiftDesk::changed, this, &ReportSection::_render);
    connect(&m_log, &ShiftLog::changed, this, &ReportSection::_render);
    // The first call always builds the drawer, because m_drawerNow holds no summary yet.
    _render();
}

void ReportSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows caused by the program, not ones the window system sends such as restoring a
    // minimised window, ask the desk for fresh figures.
    if (!event->spontaneous())
        spawn(m_desk.refresh());
}

QString ReportSection::_unitWord() const
{
    // Any unit other than toman is labelled as rial.
    return m_unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال");
}

void ReportSection::_render()
{
    // No field lives in the report side: it is simply drawn again.
    m_start->setWidget(_report());
    // Builds the drawer only when its summary changed, after the report, which is always replaced.
    _renderDrawer();
    // Runs on every redraw, including those that keep the old card, so the main button's busy
    // state follows the desk.
    if (m_action)
        m_action->setBusy(m_desk.busy());
}

QWidget *ReportSection::_report()
{
    // Sections with nothing to show return null and are left out of the column.
    auto *page = new QWidget;
    auto *column = bareColumn(page, 16);
    column->addWidget(_figures());
    column->addWidget(_sales());
    if (QWidget *offline = _offline())
        column->addWidget(offline);
    if (QWidget *moves = _moves())
        column->addWidget(moves);
    if (QWidget *refunds = _refunds())
        column->addWidget(refunds);
    // What the expected cash holds, said where the cashier reads it.
    auto *note
        = textLabel(m_desk.served() ? servedNote : localNote, TextStyle::small, std::nullopt, page);
    note->setObjectName(QStringLiteral("shift-note"));
    column->addWidget(note);
    column->addStretch(1);
    return page;
}

QWidget *ReportSection::_figures()
{
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    const QString unitWord = _unitWord();
    const QColor ink = QColor::fromRgb(colors::ink);
    QWidget *total = figureCard(QStringLiteral("فروش این نوبت"),
        format::money(m_log.total(), m_unit, false), unitWord, QColor::fromRgb(colors::success));
    total->setObjectName(QStringLiteral("shift-total"));
    // The invoice count is the number of sales in the local log.
    QWidget *count = figureCard(QStringLiteral("تعداد فاکتور"),
        format::groupDigits(qint64(m_log.sales().size())), QStringLiteral("فاکتورها"), ink);
    count->setObjectName(QStringLiteral("shift-count"));
    QWidget *average = figureCard(QStringLiteral("میانگین هر فاکتور"),
        format::money(m_log.average(), m_unit, false), unitWord, ink);
    average->setObjectName(QStringLiteral("shift-average"));
    // Equal stretch gives the three cards equal widths.
    for (QWidget *card : {total, count, average})
        row->addWidget(card, 1);
    return strip;
}

QWidget *ReportSection::_sales()
{
    // With no sales there are no methods or best sellers, so one muted card stands in for both
    // halves.
    if (m_log.sales().empty()) {
        auto *hint = textLabel(QStringLiteral("در این نوبت هنوز فروشی از این "
                                              "صندوق ثبت نشده."),
            TextStyle::body, QColor::fromRgb(colors::muted));
        auto *card = new DeskCard(hint, 24);
        card->setObjectName(QStringLiteral("shift-empty"));
        return card;
    }
    auto *pair = new QWidget;
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto *methods = new QWidget;
    auto *methodColumn = bareColumn(methods, 8);
    methodColumn->addWidget(
        heading(QStringLiteral("دریافتی به تفکیک روش"), TextStyle::subtitle, methods));
    // Read once and used as the denominator for every method's bar.
    const qint64 total = m_log.total();
    for (const MethodTotal &entry : m_log.byMethod()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(textLabel(entry.label, TextStyle::strongBody, std::nullopt, methods));
        line->addWidget(textLabel(QStringLiteral("%1 فاکتور").arg(format::groupDigits(entry.count)),
            TextStyle::small, std::nullopt, methods));
        line->addStretch(1);
        line->addWidget(textLabel(
            format::money(entry.total, m_unit), TextStyle::strongBody, std::nullopt, methods));
        methodColumn->addSpacing(4);
        methodColumn->addLayout(line);
        // The method's share of all takings, clamped to [0, 1], and zero when the total is not
        // positive. For example, 30,000 paid by one method out of a 120,000 total gives a
        // quarter-filled bar.
        const qreal share = total > 0 ? qBound(0.0, qreal(entry.total) / qreal(total), 1.0) : 0;
        // Credit is drawn in the warning colour; every other method is drawn in the success
        // colour.
        auto *bar = new ShareBar(share,
            QColor::fromRgb(
                entry.key == QStringLiteral("credit") ? colors::warning : colors::success),
            methods);
        // One object name per method key, so each bar can be found on its own.
        bar->setObjectName(QStringLiteral("shift-bar-") + entry.key);
        methodColumn->addWidget(bar);
    }
    methodColumn->addStretch(1);
    row->addWidget(new DeskCard(methods), 1);

    auto *best = new QWidget;
    auto *bestColumn = bareColumn(best, 10);
    bestColumn->addWidget(heading(
        QStringLiteral("پرفروش‌های این نوبت"), TextStyle::subtitle, best));
    // Ranks start at 1 in the order top() returns the items.
    qint64 place = 0;
    for (const TopItem &item : m_log.top()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        auto *number = textLabel(
            format::groupDigits(++place), TextStyle::strongBody, QColor::fromRgb(colors::faint));
        number->setFixedWidth(18);
        line->addWidget(number);
        // The name takes the stretch and elides, while quantity and money do not wrap and keep
        // their full width.
        auto *name = new ElidedLabel(item.name, best);
        name->setObjectName(QStringLiteral("shift-top-name"));
        applyText(name, TextStyle::strongBody);
        line->addWidget(name, 1);
        auto *amount = textLabel(
            format::qty(item.qty), TextStyle::body, QColor::fromRgb(colors::muted), best);
        amount->setWordWrap(false);
        line->addWidget(amount);
        auto *money = textLabel(
            format::money(item.total, m_unit), TextStyle::strongBody, std::nullopt, best);
        money->setWordWrap(false);
        line->addWidget(money);
        bestColumn->addLayout(line);
    }
    bestColumn->addStretch(1);
    row->addWidget(new DeskCard(best), 1);
    return pair;
}

QWidget *ReportSection::_offline()
{
    // Label/value pairs built from the log. An empty list means no offline card.
    const QList<QPair<QString, QString>> lines = offlineSaleLines(m_log, m_unit);
    if (lines.isEmpty())
        return nullptr;
    auto *box = new QWidget;
    auto *column = bareColumn(box, 8);
    column->addWidget(heading(
        QStringLiteral("فروش‌های بدون اینترنت"), TextStyle::subtitle, box));
    for (const auto &[label, value] : lines) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(textLabel(label, TextStyle::strongBody, std::nullopt, box), 1);
        line->addWidget(textLabel(value, TextStyle::body, std::nullopt, box), 1);
        column->addLayout(line);
    }
    auto *card = new DeskCard(box);
    card->setObjectName(offlineKey);
    return card;
}

QWidget *ReportSection::_refunds()
{
    if (m_log.refunds().empty())
        return nullptr;
    auto *box = new QWidget;
    auto *column = bareColumn(box, 8);
    column->addWidget(
        heading(QStringLiteral("ابطال و برگشتی فروش‌های این نوبت"),
            TextStyle::subtitle, box));
    for (const ShiftRefund &refund : m_log.refunds()) {
        // The sale may be missing from the log or have no number. Either way the refund's invoice
        // id is shown instead, in Persian digits.
        const ShiftSale *sale = m_log.saleOf(refund.invoiceId);
        const QString number = sale && sale->number
            ? format::faDigits(*sale->number)
            : format::faDigits(QString::number(refund.invoiceId));
        const bool voided = refund.kind == ShiftRefund::voided;
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(textLabel((voided ? QStringLiteral("فاکتور %1 باطل شد")
                                          : QStringLiteral("برگشت از فاکتور %1"))
                                      .arg(number),
                            TextStyle::strongBody, std::nullopt, box),
            1);
        // The refunded amount is shown with a leading minus sign. Cash handed back is appended
        // only when it is above zero.
        QString value = QStringLiteral("−") + format::money(refund.amount, m_unit);
        if (refund.cash > 0)
            value += QStringLiteral("، نقد پس داده %1").arg(format::money(refund.cash, m_unit));
        line->addWidget(textLabel(value, TextStyle::body, std::nullopt, box), 1);
        column->addLayout(line);
    }
    auto *card = new DeskCard(box);
    card->setObjectName(refundsKey);
    return card;
}

// Builds the small summary that _renderDrawer compares with the last one drawn. Any field that
// changes here forces a new card.
ReportSection::Drawer ReportSection::_drawerShown() const
{
    Drawer drawer;
    const std::optional<DrawerShift> &current = m_desk.current();
    // Closed only when the service keeps shifts and has none open. In that case only the required
    // flag and the notes tool matter, and every figure stays at its default.
    drawer.closed = m_desk.served() && !current;
    if (drawer.closed) {
        drawer.required = m_desk.required();
        drawer.tools = bool(m_tools.notes);
        return drawer;
    }
    // A shift left over from before the service stopped keeping them is not shown.
    drawer.atService = m_desk.served() && current;
    if (drawer.atService) {
        // Figures from the service's open shift. The void count exists only there.
        drawer.expected = current->expectedCashRial;
        drawer.opening = current->openingCashRial;
        drawer.cashSales = current->cashSalesRial;
        drawer.voided = current->voidedCount;
    } else {
        // Without the service, the local log supplies expected cash, float and cash sales.
        drawer.expected = m_log.expectedCash();
        drawer.opening = m_log.floatRial();
        drawer.cashSales = m_log.cashSales();
    }
    // Net cash moved by hand comes from the local log in both cases: ins minus outs, via
    // clampedMinus.
    drawer.moved = format::clampedMinus(m_log.movedIn(), m_log.movedOut());
    // The closed card offers only note counting, so only an open drawer also depends on the
    // cash-move tool.
    drawer.tools = bool(m_tools.notes) || bool(m_tools.moveCash);
    return drawer;
}

void ReportSection::_renderDrawer()
{
    Drawer shown = _drawerShown();
    // The same summary keeps the card as it is, so a field being typed in is not torn down.
    if (m_drawerNow == shown)
        return;
    m_drawerNow = shown;
    // Taken before the old card goes, since hiding and reparenting a field takes its focus away.
    QWidget *focused = QApplication::focusWidget();
    const bool keepFocus = focused == m_counted || focused == m_opening;
    if (QWidget *old = m_end->takeWidget()) {
        // The fields outlive the card: their text stays while the section is open.
        for (QLineEdit *field : {m_counted, m_opening}) {
            field->hide();
            // Back under the section, so deleting the old card cannot delete the fields with it.
            field->setParent(this);
        }
        old->hide();
        // Deletion waits for the event loop rather than happening at once.
        old->deleteLater();
    }
    // These point into the old card. _drawer sets all three again; _closedDrawer sets only
    // m_action.
    m_differenceSlot = nullptr;
    m_difference = nullptr;
    m_action = nullptr;
    auto *card = new DeskCard(shown.closed ? _closedDrawer() : _drawer(), 20);
    card->setObjectName(QStringLiteral("shift-drawer"));
    auto *page = new QWidget;
    auto *column = bareColumn(page, 0);
    column->addWidget(card);
    column->addStretch(1);
    m_end->setWidget(page);
    // Focus returns only if the field sits in the new card. When a shift opens while the opening
    // field has focus, the new card is the count card, that field stays hidden, and focus is not
    // restored.
    if (keepFocus && focused->isVisibleTo(this))
        focused->setFocus();
}

QWidget *ReportSection::_closedDrawer()
{
    auto *box = new QWidget;
    auto *column = bareColumn(box, 12);
    column->addWidget(heading(QStringLiteral("نوبت باز نیست"), TextStyle::title, box));
    column->addWidget(
        textLabel(QStringLiteral("پول اول کشو را بنویسید و نوبت را "
                                 "باز کنید. فروش‌های این برنامه "
                                 "به همین نوبت وصل می‌شود."),
            TextStyle::body, QColor::fromRgb(colors::muted), box));
    // m_drawerNow was set just before this card was built, so it is never empty here.
    if (m_drawerNow->required) {
        auto *notice = new NoticeBox(QStringLiteral("این فروشگاه فقط با نوبت باز "
                                                    "می‌فروشد."),
            Tone::warning, QStringLiteral("warning"), box);
        notice->setObjectName(requiredKey);
        column->addWidget(notice);
    }
    // The section's own opening field, whose text survives redraws.
    column->addWidget(fieldBlock(QStringLiteral("موجودی اول نوبت"), m_opening, box));
    if (QWidget *notes = _notesButton(false, box))
        column->addWidget(notes);
    column->addSpacing(4);
    // Kept so _render can mark it busy while the desk works.
    m_action = new MainButton(
        QStringLiteral("باز کردن نوبت"), [this] { spawn(_open()); }, QColor::fromRgb(colors::brand),
        openKey, box);
    column->addWidget(m_action);
    return box;
}

QWidget *ReportSection::_drawer()
{
    // Set by _renderDrawer before this is called.
    const Drawer &drawer = *m_drawerNow;
    auto *box = new QWidget;
    auto *column = bareColumn(box, 10);
    column->addWidget(heading(QStringLiteral("شمارش کشوی پول"), TextStyle::title, box));

    column->addWidget(
        textLabel(QStringLiteral("نقدی که باید در کشو باشد"), TextStyle::small, std::nullopt, box));
    auto *expected = new BigAmount(format::money(drawer.expected, m_unit, false), _unitWord(),
        QColor::fromRgb(colors::ink), TextStyle::heading, box);
    expected->setObjectName(expectedKey);
    column->addWidget(expected);

    auto *opening = new QHBoxLayout;
    opening->setSpacing(8);
    opening->addWidget(
        new InfoRow(QStringLiteral("موجودی اول نوبت"), format::money(drawer.opening, m_unit)), 1);
    // Only the local float can be changed here. A service shift's opening amount has no change
    // button.
    if (!drawer.atService) {
        auto *change = new QPushButton(QStringLiteral("تغییر"), box);
        change->setObjectName(floatKey);
        change->setProperty("zvButton", buttonLook::text);
        change->setProperty("zvSize", "compact");
        change->setCursor(Qt::PointingHandCursor);
        connect(change, &QPushButton::clicked, this, [this] { spawn(_editFloat()); });
        opening->addWidget(change);
    }
    column->addLayout(opening);
    column->addWidget(
        new InfoRow(QStringLiteral("فروش نقدی"), format::money(drawer.cashSales, m_unit)));
    if (!m_log.moves().empty()) {
        // The service's expected cash knows nothing of them; the till's own figure holds them.
        auto *moved = new InfoRow(drawer.atService
                ? QStringLiteral("ورود و خروج دستی (سرور نمی‌داند)")
                : QStringLiteral("ورود و خروج دستی"),
            format::money(drawer.moved, m_unit));
        moved->setObjectName(movedKey);
        column->addWidget(moved);
    }
    // The click reads m_tools when it happens and does nothing if that function is empty.
    if (m_tools.moveCash) {
        auto *move = new QPushButton(QStringLiteral("ورود و خروج پول   F3"), box);
        move->setObjectName(moveKey);
        move->setProperty("zvButton", buttonLook::outlined);
        move->setProperty("zvSize", "compact");
        move->setCursor(Qt::PointingHandCursor);
        connect(move, &QPushButton::clicked, this, [this] {
            if (m_tools.moveCash)
                m_tools.moveCash();
        });
        column->addWidget(move);
    }
    // Voids are counted only by the service, and the row appears only when there is at least one.
    if (drawer.atService && drawer.voided >= 1) {
        auto *voided = new InfoRow(
            QStringLiteral("فروش باطل‌شده"), format::groupDigits(drawer.voided));
        voided->setObjectName(QStringLiteral("shift-voided"));
        column->addWidget(voided);
    }
    column->addSpacing(4);
    column->addWidget(fieldBlock(QStringLiteral("شمارش شما"), m_counted, box));
    if (QWidget *notes = _notesButton(true, box))
        column->addWidget(notes);

    // The holder keeps a fixed minimum height. The layout inside is what _showDifference fills and
    // empties.
    auto *slotHolder = new QWidget(box);
    m_differenceSlot = bareColumn(slotHolder, 0);
    {
        // The notice's room is kept while there is none, so that the buttons below never move
        // under the pointer as the count is typed.
        const NoticeBox sample(QStringLiteral("کشو با حساب می‌خواند"),
            Tone::success, QStringLiteral("check_circle"));
        // The sample lives only on the stack: it is measured for its height and then destroyed.
        slotHolder->setMinimumHeight(sample.sizeHint().height());
    }
    column->addWidget(slotHolder);
    // The counted field keeps its text across rebuilds, so the new card shows its difference at
    // once.
    _showDifference();

    column->addSpacing(4);
    auto *print = new QPushButton(QStringLiteral("چاپ گزارش نوبت"), box);
    print->setObjectName(printKey);
    print->setProperty("zvButton", buttonLook::outlined);
    print->setCursor(Qt::PointingHandCursor);
    connect(print, &QPushButton::clicked, this, &ReportSection::_print);
    column->addWidget(print);
    m_action = new MainButton(
        QStringLiteral("بستن نوبت"), [this] { spawn(_close()); }, QColor::fromRgb(colors::brand),
        closeKey, box);
    column->addWidget(m_action);
    return box;
}

// Null when nothing is typed. Otherwise whatever parseAmount gives for the text in this unit,
// which may itself be empty for text it cannot read.
std::optional<qint64> ReportSection::_countedRial() const
{
    const QString typed = m_counted->text().trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    return format::parseAmount(typed, m_unit);
}

void ReportSection::_showDifference()
{
    delete m_difference.data(); // nothing of it is on the call stack: the field is typing
    // Both are guarded pointers. If their card has already been deleted they read null, and
    // deleting null does nothing.
    delete m_movesNote.data();
    const std::optional<qint64> counted = _countedRial();
    // A closed card has no slot, and an empty count shows nothing. Either way the old notices are
    // already gone.
    if (!m_differenceSlot || !counted)
        return;
    // Worked out in rials; what the unit cannot show is no difference.
    const qint64 d
        = format::evenWithin(format::clampedMinus(*counted, m_drawerNow->expected), m_unit);
    // Below zero the drawer is short, above zero it holds extra, and at zero it matches. For
    // example, 1,000,000 expected and 990,000 counted give d = −10,000, shown as a shortfall of
    // 10,000 through magnitude.
    QString text;
    if (d < 0)
        text = QStringLiteral("کشو %1 کم دارد").arg(format::money(magnitude(d), m_unit));
    else if (d > 0)
        text = QStringLiteral("کشو %1 اضافه دارد").arg(format::money(d, m_unit));
    else
        text = QStringLiteral("کشو با حساب می‌خواند");
    const bool even = d == 0;
    // A match gets the success tone; any gap gets the warning tone.
    m_difference = new NoticeBox(text, even ? Tone::success : Tone::warning,
        even ? QStringLiteral("check_circle") : QStringLiteral("warning"));
    m_difference->setObjectName(differenceKey);
    m_differenceSlot->addWidget(m_difference);
    // The note on hand-moved cash appears only when the log has such moves.
    if (m_log.moves().empty())
        return;
    // Cash put in or taken out by hand explains a difference the service will report.
    const qint64 moved = format::clampedMinus(m_log.movedIn(), m_log.movedOut());
    m_movesNote = textLabel(
        QStringLiteral("ورود و خروج دستی پول در این نوبت: %1. سرور از آن خبر ندارد؛ "
                       "اختلافی که سرور نشان می‌دهد از همین است.")
            .arg(format::money(moved, m_unit)),
        TextStyle::small, QColor::fromRgb(colors::muted));
    m_movesNote->setObjectName(movesNoteKey);
    m_differenceSlot->addWidget(m_movesNote);
}

QCoro::Task<> ReportSection::_open()
{
    // An empty opening field opens with zero. Text that cannot be read stops here without a word
    // and without opening.
    const QString typed = m_opening->text().trimmed();
    qint64 amount = 0;
    if (!typed.isEmpty()) {
        const std::optional<qint64> parsed = format::parseAmount(typed, m_unit);
        if (!parsed)
            co_return;
        amount = *parsed;
    }
    // Each await can outlive the section, the desk or the log, so each is checked after resuming.
    QPointer<ReportSection> self(this);
    QPointer<ShiftDesk> desk(&m_desk);
    QPointer<ShiftLog> log(&m_log);
    std::optional<QString> message;
    try {
        // A returned message means the open failed. A malformed reply is reported with the general
        // error message.
        message = co_await m_desk.openWith(amount);
    } catch (const json::FormatError &) {
        message = ApiException::generalMessage();
    }
    if (message) {
        if (self)
            _say(*message);
        co_return;
    }
    // Without an open shift after success there is nothing for the log to restart with.
    if (!desk || !desk->current())
        co_return;
    // The local log restarts with the service's shift even when the section has been closed
    // meanwhile: otherwise its figures would run on across two shifts.
    if (log)
        co_await log->close();
    // Copied while the section is certainly alive, before the log's awaits run. If the section is
    // gone, the note counts are dropped.
    const std::vector<NoteCount> counted = self ? m_openCount : std::vector<NoteCount> {};
    if (log)
        co_await log->setFloat(amount);
    // Records the opening note counts, only when any were taken.
    if (log && !counted.empty())
        co_await log->setCount(false, counted);
    if (!self)
        co_return;
    // Cleared only after the log holds the new float, so a failed open keeps what was typed.
    m_openCount.clear();
    m_opening->clear();
    _say(QStringLiteral("نوبت باز شد."));
}

QCoro::Task<> ReportSection::_close()
{
    QPointer<ReportSection> guard(this);
    // The shift's sales go to the books first: a shift closed over waiting sales leaves one
    // count over and the next one short.
    if (const std::optional<QString> why = co_await m_desk.mayClose()) {
        if (guard)
            _say(*why);
        co_return;
    }
    if (!guard)
        co_return;
    // With the service, closing needs a count and goes to the service. Otherwise only the local
    // log is reset after a confirmation.
    if (m_desk.served()) {
        co_await _closeOnServer();
        co_return;
    }
    QPointer<ReportSection> self(this);
    QMessageBox *dialog
        = confirmation(QStringLiteral("نوبت بسته شود؟ شمارندهٔ این "
                                      "گزارش صفر می‌شود. فاکتورها و "
                                      "حساب‌های فروشگاه دست "
                                      "نمی‌خورند."),
            closeYesKey, this);
    // Found before the dialog runs, because it is deleted on close.
    const QAbstractButton *yes = dialog->findChild<QAbstractButton *>(closeYesKey);
    co_await awaitFinished(dialog);
    // Cancelling or closing the window leaves the shift as it is.
    if (!self || dialog->clickedButton() != yes)
        co_return;
    co_await m_log.close();
    if (self)
        m_counted->clear();
}

QCoro::Task<> ReportSection::_closeOnServer()
{
    const std::optional<qint64> counted = _countedRial();
    if (!counted) {
        // The service records the counted cash, so closing there cannot go ahead without it.
        _say(QStringLiteral("اول پول کشو را بشمارید و مبلغش را بنویسید."));
        co_return;
    }
    QPointer<ReportSection> self(this);
    QMessageBox *dialog
        = confirmation(QStringLiteral("نوبت بسته شود؟ مبلغ "
                                      "شمارش‌شده برای مدیر فروشگاه "
                                      "ثبت می‌شود و بعد از بستن عوض "
                                      "نمی‌شود."),
            closeYesKey, this);
    const QAbstractButton *yes = dialog->findChild<QAbstractButton *>(closeYesKey);
    co_await awaitFinished(dialog);
    if (!self || dialog->clickedButton() != yes)
        co_return;

    // The log is guarded on its own, because it must still restart even if the section is gone.
    QPointer<ShiftLog> log(&m_log);
    ShiftDesk::Closing closing;
    try {
        // A Closing reply carries a message on failure, an elsewhere flag when another till closed
        // the shift, and the closed shift on success.
        closing = co_await m_desk.closeWith(*counted);
    } catch (const json::FormatError &) {
        closing.message = ApiException::generalMessage();
    }
    if (closing.message) {
        if (self)
            _say(*closing.message);
        co_return;
    }
    if (closing.elsewhere) {
        co_await _closedElsewhere(closing.closed);
        co_return;
    }
    // No message and no closed shift: nothing more is said.
    if (!closing.closed)
        co_return;
    // As for opening: the log follows the service's shift even if the section is gone.
    if (log)
        co_await log->close();
    if (!self)
        co_return;
    m_counted->clear();
    // The service's own difference is used, with a missing one counted as zero. It is then evened
    // to the unit, as the live notice is.
    const qint64 d = format::evenWithin(closing.closed->differenceRial.value_or(0), m_unit);
    if (d < 0)
        _say(QStringLiteral("نوبت بسته شد. کشو %1 کم داشت.")
                 .arg(format::money(magnitude(d), m_unit)));
    else if (d > 0)
        _say(QStringLiteral("نوبت بسته شد. کشو %1 اضافه داشت.").arg(format::money(d, m_unit)));
    else
        _say(QStringLiteral("نوبت بسته شد. کشو با حساب می‌خواند."));
}

// Runs when another till closed the shift first. This till's count was not recorded, so the
// message reports the other till's figures.
QCoro::Task<> ReportSection::_closedElsewhere(std::optional<DrawerShift> closed)
{
    QPointer<ReportSection> self(this);
    QPointer<ShiftLog> log(&m_log);
    // The service's shift is over all the same: the log follows it.
    if (log)
        co_await log->close();
    if (!self)
        co_return;
    m_counted->clear();
    // Without the closed shift there are no figures to report, only where to find them.
    if (!closed) {
        _say(QStringLiteral("نوبت دیگر باز نیست، ولی سرور نگفت با شمارش کدام صندوق بسته شد. "
                            "ارقام بستن را در پنل فروشگاه ببینید."));
        co_return;
    }
    // A missing difference or count shows as zero.
    const qint64 d = format::evenWithin(closed->differenceRial.value_or(0), m_unit);
    QString figures = QStringLiteral("شمارش آن %1")
                          .arg(format::money(closed->countedCashRial.value_or(0), m_unit));
    if (d < 0)
        figures += QStringLiteral("، کشو %1 کم داشت").arg(format::money(magnitude(d), m_unit));
    else if (d > 0)
        figures += QStringLiteral("، کشو %1 اضافه داشت").arg(format::money(d, m_unit));
    else
        figures += QStringLiteral("، کشو با حساب می‌خواند");
    _say(QStringLiteral("نوبت را صندوق دیگری کمی پیش بست، نه این صندوق؛ شمارش شما ثبت نشد. ")
        + figures + QLatin1Char('.'));
}

QCoro::Task<> ReportSection::_editFloat()
{
    QPointer<ReportSection> self(this);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("shift-float-dialog"));
    dialog->setWindowTitle(QStringLiteral("موجودی اول نوبت"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(
        heading(QStringLiteral("موجودی اول نوبت را بنویسید"), TextStyle::title, dialog));
    // Guarded, because the dialog deletes itself on close and its field goes with it.
    QPointer<QLineEdit> field = new UnitEdit(_unitWord(), floatInputKey, dialog);
    column->addWidget(field);
    const DialogButtons buttons
        = addDialogButtons(dialog, column, QStringLiteral("انصراف"), floatApplyKey);
    connect(buttons.dismiss, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(buttons.apply, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setMinimumWidth(360);
    field->setFocus();

    const int result = co_await awaitFinished(dialog);
    // Only an accepted dialog, with the section and the field still alive, changes the float.
    if (!self || !field || result != QDialog::Accepted)
        co_return;
    // An amount that cannot be read is ignored, and the float stays as it was.
    if (const std::optional<qint64> amount = format::parseAmount(field->text(), m_unit))
        co_await m_log.setFloat(*amount);
}

void ReportSection::_print()
{
    // The count may be empty. The shift's opening time and the current time are passed as clock
    // text.
    if (m_print)
        m_print({_countedRial(), format::clock(m_log.openedAt().time()),
            format::clock(Clock::current().now().time())});
}

void ReportSection::_say(const QString &text)
{
    // Messages go out only through the callback, and are dropped when none was given.
    if (m_say)
        m_say(text);
}

void ReportSection::setDrawerTools(DrawerTools tools)
{
    m_tools = std::move(tools);
    // Clearing the last summary forces a rebuild, since the new callbacks must reach the card's
    // buttons even when the summary compares equal.
    m_drawerNow.reset();
    _render();
}

QWidget *ReportSection::_moves()
{
    const std::vector<DrawerMove> &moves = m_log.moves();
    const std::vector<DrawerOpening> &openings = m_log.openings();
    // No card when the log has neither hand moves nor drawer openings.
    if (moves.empty() && openings.empty())
        return nullptr;
    auto *box = new QWidget;
    auto *column = bareColumn(box, 8);
    column->addWidget(heading(QStringLiteral("ورود و خروج پول"), TextStyle::subtitle, box));
    for (const DrawerMove &move : moves) {
        // A positive amount is cash put in; zero or negative is cash taken out. The user's name is
        // added only when known.
        const QString side = move.rial > 0 ? QStringLiteral("ورود") : QStringLiteral("خروج");
        const QString who = move.user.isEmpty() ? QString() : QStringLiteral(" · ") + move.user;
        // Outs are shown as positive amounts, so −50,000 appears as 50,000.
        column->addWidget(new InfoRow(format::clock(move.at.time()) + QStringLiteral(" · ") + side
                + who + QStringLiteral(" · ") + move.reason,
            format::money(move.rial > 0 ? move.rial : format::clampedMinus(0, move.rial), m_unit)));
    }
    // clang-format miscounts the width of Persian text and splits it anew on every run.
    // clang-format off
    const QString here = QStringLiteral("این‌ها فقط روی همین کامپیوتر ثبت است و سرور از آن‌ها خبر ندارد.");
    // clang-format on
    if (!moves.empty())
        column->addWidget(textLabel(here, TextStyle::small, QColor::fromRgb(colors::muted), box));
    // The number of drawer openings is always shown once the card exists, even when it is zero.
    column->addWidget(new InfoRow(QStringLiteral("باز شدن کشو"),
        QStringLiteral("%1 بار").arg(format::groupDigits(qint64(openings.size())))));
    auto *card = new DeskCard(box);
    card->setObjectName(movesKey);
    return card;
}

QWidget *ReportSection::_notesButton(bool closing, QWidget *parent)
{
    // No button at all without a note-counting tool.
    if (!m_tools.notes)
        return nullptr;
    auto *count = new QPushButton(QStringLiteral("شمردن اسکناس و سکه"), parent);
    // One function serves both cards; `closing` picks the key and what the count is for.
    count->setObjectName(closing ? countNotesKey : openNotesKey);
    count->setProperty("zvButton", buttonLook::text);
    count->setProperty("zvSize", "compact");
    count->setCursor(Qt::PointingHandCursor);
    connect(count, &QPushButton::clicked, this, [this, closing] { spawn(_countNotes(closing)); });
    return count;
}

QCoro::Task<> ReportSection::_countNotes(bool closing)
{
    // The tool may have been removed by setDrawerTools before this runs.
    if (!m_tools.notes)
        co_return;
    QPointer<ReportSection> self(this);
    QPointer<ShiftLog> log(&m_log);
    QPointer<NoteCountDialog> dialog = new NoteCountDialog(
        m_tools.notes(), m_unit, closing ? m_log.closeCount() : m_openCount, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await awaitFinished(dialog);
    if (!self || !dialog || result != QDialog::Accepted)
        co_return;
    std::vector<NoteCount> counts = dialog->counts();
    const qint64 sum = countedSum(counts);
    (closing ? m_counted : m_opening)->setText(format::money(sum, m_unit, false));
    if (!closing) {
        // Kept with the shift once it has opened: opening starts the log afresh.
        m_openCount = std::move(counts);
        co_return;
    }
    // The closing count is kept with the shift in the log, even if the section has gone in the
    // meantime.
    if (log)
        co_await log->setCount(true, std::move(counts));
}

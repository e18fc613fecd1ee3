/*
 * Lists the work that has not reached the server, or reached it differently from how it was rung
 * up, and offers an action for each row. Journal and ShiftLog changes are coalesced by a 250 ms
 * single-shot timer into one _render. A render while hidden only marks the section stale, so
 * showEvent draws it on return. _render swaps in a fresh body from _list, which groups the
 * journal's outbox and refused others with the shift's unacknowledged differences and served
 * totals. Buttons call back through m_actions rather than editing the journal or shift themselves.
 */
#include "outbox_section.h"

#include "api/journal.h"
#include "desktop/parts/desk_card.h"
#include "desktop/store.h"
#include "format.h"
#include "ui/colors.h"
#include "ui/empty_state.h"
#include "ui/icon_tile.h"
#include "ui/list_group.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The outlined, compact look shared by every row action here.
QPushButton *actionButton(const QString &text, const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setProperty("zvButton", buttonLook::outlined);
    button->setProperty("zvSize", "compact");
    return button;
}

// Colour is optional, and no wrapping keeps each cell on one line inside its row.
QLabel *cell(const QString &text, TextStyle style, QWidget *parent,
    std::optional<QColor> colour = std::nullopt)
{
    QLabel *label = textLabel(text, style, colour, parent);
    label->setWordWrap(false);
    return label;
}

} // namespace

OutboxSection::OutboxSection(
    Journal &journal, ShiftLog &shift, QString unit, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_journal(journal)
    , m_shift(shift)
    , m_unit(std::move(unit))
    , m_actions(std::move(actions))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("outbox-section"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_later.setSingleShot(true);
    m_later.setInterval(250);
    connect(&m_later, &QTimer::timeout, this, &OutboxSection::_render);
    // Starting only when idle means a burst of changes renders once, 250 ms after the first of
    // them; later signals do not push the render back.
    const auto later = [this] {
        if (!m_later.isActive())
            m_later.start();
    };
    connect(&m_journal, &Journal::changed, this, later);
    connect(&m_shift, &ShiftLog::changed, this, later);
    _render();
}

void OutboxSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        _render();
}

void OutboxSection::_render()
{
    // Stale only when hidden and a body already exists, so the constructor's first call always
    // builds even before the section is shown.
    m_stale = !isVisible() && m_body;
    if (m_stale)
        return; // drawn again when shown
    QWidget *body = _list();
    if (m_body) {
        // A button of the old body may be the one whose click brought us here.
        m_body->hide();
        // Detaching it from the section leaves only the new body under m_column while the old one
        // waits for deletion.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = body;
    m_column->addWidget(m_body);
    m_body->show();
}

QWidget *OutboxSection::_list()
{
    // Both journal lists are held by value, so each row reflects one moment even if the journal
    // changes during building.
    const std::vector<JournalEntry> outbox = m_journal.outbox();
    const std::vector<JournalEntry> others = m_journal.refusedOthers();
    // The pointers point into m_shift.sales() and are used only within this call.
    std::vector<const ShiftSale *> differences;
    for (const ShiftSale &sale : m_shift.sales())
        if (sale.differs() && !sale.acknowledged)
            differences.push_back(&sale);
    // Any sale with a served total counts here, whatever its id.
    const bool honoured = std::any_of(m_shift.sales().begin(), m_shift.sales().end(),
        [](const ShiftSale &sale) { return sale.servedTotal.has_value(); });
    // Only when all four kinds are absent does the section show the all-sent state instead of the
    // list.
    if (outbox.empty() && others.empty() && differences.empty() && !honoured) {
        auto *empty = new EmptyState(QStringLiteral("cloud_done"),
            QStringLiteral(
                "همهٔ فروش‌های بدون اینترنت ثبت شده‌اند."),
            {}, {}, this);
        empty->setObjectName(emptyKey);
        return empty;
    }

    auto *scroller = new QScrollArea(this);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroller);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QColor muted = QColor::fromRgb(colors::muted);

    // A refused entry's two ways out; neither while it is out again, whose answer decides.
    const auto decide = [this](const QString &key, QWidget *row, QHBoxLayout *line) {
        // While a resend for this key is in flight, both buttons are disabled and the resend label
        // changes, since the server's answer decides.
        const bool out = m_journal.out(key);
        QPushButton *again
            = actionButton(out ? QStringLiteral("در حال ارسال…") : QStringLiteral("ارسال دوباره"),
                resendKey + key, row);
        again->setEnabled(!out);
        connect(again, &QPushButton::clicked, this, [this, key] { m_actions.resend(key); });
        line->addWidget(again);
        QPushButton *aside = actionButton(QStringLiteral("کنار گذاشتن"), setAsideKey + key, row);
        aside->setEnabled(!out);
        connect(aside, &QPushButton::clicked, this, [this, key] { m_actions.setAside(key); });
        line->addWidget(aside);
    };
    QList<QWidget *> refused;
    QList<QWidget *> waiting;
    // waitingCount counts every waiting entry, while waiting holds only the first shownRows rows;
    // refused entries always get a row.
    int waitingCount = 0;
    for (const JournalEntry &entry : outbox) {
        // Each outbox entry must carry a provisional, which is read without a check.
        const Provisional &shown = *entry.provisional;
        const QString number = format::provisionalNumber(shown.number);
        if (!entry.refusal)
            ++waitingCount;
        // If shownRows were 20 and 30 entries waited, 20 rows would be built and the group would
        // add a line for 10 more.
        if (!entry.refusal && waiting.size() >= shownRows)
            continue;
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        line->addWidget(
            new IconTile(entry.refusal ? QStringLiteral("error") : QStringLiteral("cloud_off"),
                entry.refusal ? Tone::danger : Tone::warning, 36, false, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(cell(
            number + QStringLiteral("  ·  ") + format::faDigits(format::clock(entry.at.time())),
            TextStyle::strongBody, row));
        // Only waiting entries explain a served total; refused ones show their reason instead.
        if (entry.servedTotal && !entry.refusal)
            texts->addWidget(textLabel(QStringLiteral("سرور %1 قیمت داد؛ با تخفیف، به مبلغ رسید "
                                                      "موقت فرستاده می‌شود.")
                                           .arg(format::money(*entry.servedTotal, m_unit)),
                TextStyle::small, muted, row));
        if (entry.refusal) {
            QLabel *why
                = textLabel(*entry.refusal, TextStyle::small, QColor::fromRgb(colors::danger), row);
            texts->addWidget(why);
        }
        line->addLayout(texts, 1);
        line->addWidget(cell(format::money(shown.total, m_unit), TextStyle::strongBody, row));
        // A refused row gets the two decision buttons, while a waiting row gets only a name made
        // from its key.
        if (entry.refusal) {
            decide(entry.key, row, line);
            refused.append(row);
        } else {
            row->setObjectName(waitingKey + entry.key);
            waiting.append(row);
        }
    }
    // Returns and payments refused when sent again: their money may have moved already.
    for (const JournalEntry &entry : others) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        line->addWidget(new IconTile(QStringLiteral("error"), Tone::danger, 36, false, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A returned kind is named as a return; any other kind as a receipt or payment.
        QString name = entry.kind == Journal::returned ? QStringLiteral("برگشت")
                                                       : QStringLiteral("دریافت یا پرداخت");
        if (entry.invoiceNumber)
            name += QStringLiteral(" فاکتور ") + format::faDigits(*entry.invoiceNumber);
        texts->addWidget(
            cell(name + QStringLiteral("  ·  ") + format::faDigits(format::clock(entry.at.time())),
                TextStyle::strongBody, row));
        // An entry with no refusal text shows an empty line.
        texts->addWidget(textLabel(entry.refusal.value_or(QString()), TextStyle::small,
            QColor::fromRgb(colors::danger), row));
        line->addLayout(texts, 1);
        // Without an amount, the row simply has no money cell.
        if (entry.amount)
            line->addWidget(cell(format::money(*entry.amount, m_unit), TextStyle::strongBody, row));
        decide(entry.key, row, line);
        refused.append(row);
    }
    // A group's first rows, and how many more there are: a long list costs one screenful.
    const auto group = [&](const QString &title, const QList<QWidget *> &rows, qsizetype all) {
        column->addWidget(cell(title, TextStyle::strongBody, page));
        column->addWidget(new DeskCard(new ListGroup(rows), 1, 16, page));
        // Here 30 entries with 20 rows would add a line for the 10 not shown.
        if (all > rows.size())
            column->addWidget(
                cell(QStringLiteral("و %1 فروش دیگر").arg(format::faDigits(all - rows.size())),
                    TextStyle::small, page, muted));
    };
    // Refused entries pass their own count, so that group never gets a remainder line.
    if (!refused.isEmpty())
        group(QStringLiteral("ثبت نشد؛ منتظر تصمیم شما"), refused, refused.size());
    // The count is in the heading, and the remainder line covers rows beyond shownRows.
    if (waitingCount > 0)
        group(QStringLiteral("منتظر ارسال: %1 فروش").arg(format::faDigits(waitingCount)), waiting,
            waitingCount);
    if (!differences.empty()) {
        QList<QWidget *> rows;
        for (const ShiftSale *sale : differences) {
            // Rows stop at shownRows, while the group receives the full count of differences.
            if (rows.size() >= shownRows)
                break;
            auto *row = new QWidget;
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(16, 10, 16, 10);
            line->setSpacing(12);
            const QString invoice = sale->number ? format::faDigits(*sale->number) : QString();
            line->addWidget(
                cell(QStringLiteral("%1  ←  فاکتور %2")
                         .arg(format::provisionalNumber(*sale->provisionalNumber), invoice),
                    TextStyle::strongBody, row),
                1);
            // Each differing sale must carry a provisional number and total, which are read
            // without a check.
            line->addWidget(
                cell(QStringLiteral("موقت %1").arg(format::money(*sale->provisionalTotal, m_unit)),
                    TextStyle::body, row, muted));
            line->addWidget(
                cell(QStringLiteral("ثبت‌شده %1").arg(format::money(sale->total, m_unit)),
                    TextStyle::strongBody, row));
            // A sale with no key gets names ending in an empty suffix.
            const QString key = sale->key.value_or(QString());
            row->setObjectName(differenceKey + key);
            QPushButton *seen = actionButton(QStringLiteral("دیدم"), acknowledgeKey + key, row);
            // Once acknowledged, the sale fails the filter at the top, so the next render drops
            // its row.
            connect(seen, &QPushButton::clicked, this, [this, key] { m_actions.acknowledge(key); });
            line->addWidget(seen);
            rows.append(row);
        }
        group(QStringLiteral("با مبلغ دیگری ثبت شد"), rows, qsizetype(differences.size()));
    }
    // The served-total group comes last and is left out when _honoured returns null.
    if (QWidget *honoured = _honoured(page))
        column->addWidget(honoured);
    column->addStretch(1);
    scroller->setWidget(page);
    return scroller;
}

QWidget *OutboxSection::_honoured(QWidget *page)
{
    QList<QWidget *> rows;
    qsizetype all = 0;
    for (const ShiftSale &sale : m_shift.sales()) {
        // Only sales with a served total and a non-zero id count toward both the rows and the
        // total.
        if (!sale.servedTotal || sale.id == 0)
            continue;
        // all counts every such sale, while rows keep only the first shownRows.
        if (++all > shownRows)
            continue;
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        const QString invoice = sale.number ? format::faDigits(*sale.number) : QString();
        line->addWidget(
            cell(QStringLiteral("%1  ←  فاکتور %2")
                     .arg(format::provisionalNumber(sale.provisionalNumber.value_or(0)), invoice),
                TextStyle::strongBody, row),
            1);
        line->addWidget(
            cell(QStringLiteral("قیمت سرور %1").arg(format::money(*sale.servedTotal, m_unit)),
                TextStyle::body, row, QColor::fromRgb(colors::muted)));
        line->addWidget(
            cell(QStringLiteral("ثبت‌شده %1").arg(format::money(sale.total, m_unit)),
                TextStyle::strongBody, row));
        row->setObjectName(honouredKey + sale.key.value_or(QString()));
        rows.append(row);
    }
    // With no qualifying sale, nothing is added, not even the heading.
    if (rows.isEmpty())
        return nullptr;
    auto *box = new QWidget(page);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        cell(QStringLiteral("به مبلغ رسید موقت ثبت شد، با تخفیف"), TextStyle::strongBody, box));
    column->addWidget(new DeskCard(new ListGroup(rows), 1, 16, box));
    // The remainder line shows how many qualifying sales were left out.
    if (all > rows.size())
        column->addWidget(
            cell(QStringLiteral("و %1 فروش دیگر").arg(format::faDigits(all - rows.size())),
                TextStyle::small, box, QColor::fromRgb(colors::muted)));
    return box;
}

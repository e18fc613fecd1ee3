/*
 * Lists the carts the till is holding, one row each with buttons to drop or resume it, or shows a
 * hint when none are held. The constructor subscribes to Till::changed and renders once. _render
 * compares a snapshot of held cart ids and the walk-in name with the last one, and rebuilds the
 * body only when they differ. Rows carry cart ids rather than positions, and _act looks the id up
 * again on each click. Resuming hands a copy to the owner's callback; dropping goes straight to
 * the till.
 */
#include "held_section.h"

#include "api/till.h"
#include "desktop/parts/desk_card.h"
#include "desktop/walk_in.h"
#include "format.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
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
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pixels: the time column is fixed at this width, and the size column is at least the second
// width.
constexpr int timeWidth = 52;
constexpr int sizeWidth = 220;

} // namespace

HeldSection::HeldSection(
    Till &till, QString unit, std::function<void(const HeldCart &)> resume, QWidget *parent)
    : QWidget(parent)
    , m_till(till)
    , m_unit(std::move(unit))
    , m_resume(std::move(resume))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("held-section"));
    m_column->setContentsMargins(0, 0, 0, 0);
    // Connected before the first render, so a change arriving after construction is never missed.
    connect(&m_till, &Till::changed, this, &HeldSection::_render);
    _render();
}

HeldSection::Shown HeldSection::_shown() const
{
    // The snapshot holds only the held carts' ids in till order and the walk-in name. A change
    // inside a held cart that keeps its id does not rebuild the rows.
    Shown shown {{}, walkInName(m_till.setup())};
    for (const HeldCart &cart : m_till.held())
        shown.ids.push_back(cart.id);
    return shown;
}

void HeldSection::_render()
{
    // The till notifies on every keystroke of a sale; the rows change far less often.
    Shown shown = _shown();
    if (m_shownNow == shown)
        return;
    m_shownNow = std::move(shown);
    // The old body is hidden and detached at once, so it leaves the layout, but it is deleted only
    // later, after the click handler that may be running on it returns.
    if (m_body) {
        // A button of the old body may be the one whose click brought us here.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    if (m_till.held().empty()) {
        m_body = new EmptyState(QStringLiteral("pause_circle"),
            QStringLiteral(
                "فاکتور منتظری نیست. وسط فروش، کلید F8 "
                "سبد را کنار می‌گذارد تا مشتری بعدی را راه "
                "بیندازید."),
            {}, {}, this);
        m_body->setObjectName(hintKey);
    } else {
        m_body = _list();
    }
    m_column->addWidget(m_body);
    // A widget added to an already shown parent stays hidden until shown, so it is shown here
    // explicitly.
    m_body->show(); // at once, so that a click that lands right after finds it
}

QWidget *HeldSection::_list()
{
    auto *scroller = new QScrollArea(this);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroller);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QList<QWidget *> rows;
    int position = 0;
    // Positions count from 0 in the till's order; they only name the buttons, while the id decides
    // what a click acts on.
    for (const HeldCart &cart : m_till.held())
        rows.append(_row(cart, position++, m_shownNow->walkIn));
    // The group paints its own white; a one-pixel inset keeps the card's hairline in sight.
    auto *card = new DeskCard(new ListGroup(rows), 1, 16, page);
    card->setObjectName(cardKey);
    column->addWidget(card);
    column->addSpacing(12);
    auto *note = textLabel(QStringLiteral("فاکتورهای منتظر تا وقتی برنامه باز است "
                                          "می‌مانند."),
        TextStyle::small, std::nullopt, page);
    note->setObjectName(noteKey);
    column->addWidget(note);
    column->addStretch(1);
    scroller->setWidget(page);
    return scroller;
}

QWidget *HeldSection::_row(const HeldCart &cart, int position, const QString &walkIn)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    line->addWidget(new IconTile(QStringLiteral("pause_circle"), Tone::warning, 40, false, row));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A cart without a customer shows the walk-in name from the till's setup.
    auto *customer = new ElidedLabel(cart.customer ? cart.customer->name : walkIn, row);
    customer->setObjectName(QStringLiteral("held-customer"));
    applyText(customer, TextStyle::strongBody);
    texts->addWidget(customer);
    QStringList names;
    for (const CartLine &cartLine : cart.lines)
        names.append(cartLine.item.name);
    auto *goods = new ElidedLabel(names.join(QStringLiteral("، ")), row);
    goods->setObjectName(QStringLiteral("held-goods"));
    applyText(goods, TextStyle::small);
    texts->addWidget(goods);
    line->addLayout(texts, 1);

    auto *time = textLabel(
        format::clock(cart.at.time()), TextStyle::body, QColor::fromRgb(colors::muted), row);
    time->setObjectName(QStringLiteral("held-time"));
    time->setWordWrap(false);
    // Fixed columns, so that the times and the sizes of the rows stand under each other.
    time->setFixedWidth(timeWidth);
    line->addWidget(time);
    line->addSpacing(12);

    auto *size = textLabel(QStringLiteral("%1 قلم، حدود %2")
                               .arg(format::groupDigits(qint64(cart.lines.size())),
                                   format::money(cart.roughTotal(), m_unit)),
        TextStyle::strongBody, std::nullopt, row);
    size->setObjectName(QStringLiteral("held-size"));
    size->setWordWrap(false);
    size->setMinimumWidth(sizeWidth);
    line->addWidget(size);
    line->addSpacing(12);

    // Button names end in the row's position, for example dropKey followed by "2" on the third
    // row.
    const QString number = QString::number(position);
    const quint64 id = cart.id;
    auto *drop = new QPushButton(QStringLiteral("حذف"), row);
    drop->setObjectName(dropKey + number);
    drop->setProperty("zvButton", buttonLook::text);
    drop->setProperty("zvTone", toneName(Tone::danger));
    drop->setCursor(Qt::PointingHandCursor);
    // The lambda captures the id by value, not the cart, because the till's list may change before
    // the click.
    connect(drop, &QPushButton::clicked, this, [this, id] { _act(id, false); });
    line->addWidget(drop);

    auto *resume = new QPushButton(QStringLiteral("ادامهٔ فروش"), row);
    resume->setObjectName(resumeKey + number);
    resume->setProperty("zvButton", buttonLook::filled);
    resume->setProperty("zvSize", "compact");
    resume->setCursor(Qt::PointingHandCursor);
    connect(resume, &QPushButton::clicked, this, [this, id] { _act(id, true); });
    line->addWidget(resume);
    return row;
}

void HeldSection::_act(quint64 id, bool resume)
{
    const std::vector<HeldCart> &held = m_till.held();
    const auto cart = std::find_if(
        held.begin(), held.end(), [id](const HeldCart &each) { return each.id == id; });
    // A cart dropped or resumed since the rows were built is no longer found, and the click does
    // nothing.
    if (cart == held.end())
        return;
    if (!resume) {
        m_till.dropHeld(*cart);
        return;
    }
    // A copy: resuming reshapes the list the row's cart lives in.
    const HeldCart taken = *cart;
    // With no callback given, resume does nothing, and the cart stays held.
    if (m_resume)
        m_resume(taken);
}

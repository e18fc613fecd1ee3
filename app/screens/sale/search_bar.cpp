/*
 * Implements the desktop search bar's two widgets. SaleSearchField is a line edit holding a search
 * icon or spinner and an F2 key cap inside its text margins, placed again on each resize by
 * reading direction. SaleSearchBar keeps one field for its whole life. It forwards typing, Enter
 * and the Up and Down keys to SaleScreenState and takes back any text the state replaces. Its tail
 * (the customer button, warehouse menu, clock and who works the till) is rebuilt by render only
 * when a fingerprint of what it shows differs from the last one. The tail's buttons start the
 * state's dialogs over `over` as tasks handed to spawn.
 */
#include "search_bar.h"

#include "api/session.h"
#include "api/till.h"
#include "async.h"
#include "desktop/parts/desk_who.h"
#include "desktop/parts/key_cap.h"
#include "desktop/walk_in.h"
#include "format.h"
#include "platform/clock.h"
#include "sale_state.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text.h"
#include "warehouse_choice.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// The customer button: wide enough for most names, the same for every one.
constexpr int customerWidth = 220;

// The side of the search icon, the spinner and the customer button's icon, in pixels.
constexpr int iconSide = 20;

} // namespace

SaleSearchField::SaleSearchField(QWidget *parent)
    : QLineEdit(parent)
    , m_icon(new QLabel(this))
    , m_spinner(new Spinner(QColor::fromRgb(colors::brand), iconSide, this))
    , m_key(new KeyCap(QStringLiteral("F2"), this))
{
    setObjectName(SaleSearchBar::fieldKey);
    setClearButtonEnabled(false);
    m_icon->setPixmap(icons::pixmap(
        QStringLiteral("search"), QColor::fromRgb(colors::muted), iconSide, devicePixelRatioF()));
    m_icon->setFixedSize(iconSide, iconSide);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
    // These margins hold only until the first resize, which replaces them with margins that follow
    // the reading direction.
    setTextMargins(iconSide + 12, 0, m_key->sizeHint().width() + 12, 0);
}

void SaleSearchField::setSearching(bool searching)
{
    m_spinner->setVisible(searching);
    m_icon->setVisible(!searching);
}

void SaleSearchField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // Start and end follow the reading direction: the icon at the start, the key at the end.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // For example, with width 400 in right to left, the icon sits at x = 400 − 14 − 20 = 366 and
    // the key cap at x = 12.
    const int y = (height() - iconSide) / 2;
    const int iconX = rtl ? width() - 14 - iconSide : 14;
    m_icon->move(iconX, y);
    m_spinner->move(iconX, y);
    const QSize key = m_key->sizeHint();
    m_key->setGeometry(rtl ? 12 : width() - 12 - key.width(), (height() - key.height()) / 2,
        key.width(), key.height());
    // The margins are given left and right; swap them for right to left.
    const int start = iconSide + 14, end = key.width() + 16;
    // setTextMargins takes left and right, not start and end. With a 30-pixel key cap, right to
    // left gives left 46 (the key's room) and right 34 (the icon's room).
    setTextMargins(rtl ? end : start, 0, rtl ? start : end, 0);
}

SaleSearchBar::SaleSearchBar(SaleScreenState &state, QWidget *over, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_over(over)
    , m_field(new SaleSearchField(this))
    , m_row(new QHBoxLayout(this))
{
    setFixedHeight(64);
    m_row->setContentsMargins(16, 8, 16, 9);
    m_row->setSpacing(12);
    m_row->addWidget(m_field, 1);
    m_field->setText(m_state.searchText()); // kept when the window changes layout
    // textEdited, unlike textChanged, is not emitted for setText, so text the state pushes back
    // through searchReplaced does not start another search.
    connect(m_field, &QLineEdit::textEdited, &m_state, &SaleScreenState::onSearch);
    connect(m_field, &QLineEdit::returnPressed, this,
        [this] { spawn(m_state.submitted(m_field->text())); });
    connect(&m_state, &SaleScreenState::searchReplaced, m_field, &QLineEdit::setText);
    // Down and Up move the choice through the results while the typing stays in the field.
    m_field->installEventFilter(this);
}

bool SaleSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Up and Down are consumed so the line edit does not act on them; every other key reaches
        // the field.
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            m_state.moveChoice(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SaleSearchBar::render(bool lookUp)
{
    m_lookUp = lookUp;
    // Selling means neither a price lookup nor the state's look-only mode.
    const bool selling = !lookUp && !m_state.lookOnly();
    m_field->setPlaceholderText(selling
            ? QStringLiteral("نام کالا را بنویسید یا بارکد بزنید")
            : QStringLiteral("برای دیدن قیمت، نام کالا را بنویسید یا بارکد بزنید"));
    m_field->setSearching(m_state.searching());

    const QString now = format::clock(Clock::current().now().time());
    // What the tail shows of the till: the customer, the warehouses and the cart's lock.
    const Till &till = m_state.till();
    // The fingerprint holds every value the tail depends on, joined by newlines, with -1 for no
    // warehouse. Because the time is part of it, a render in a new minute rebuilds the tail even
    // when nothing else changed.
    QStringList shown {QString::number(selling), QString::number(m_state.offline()), now,
        QString::number(m_state.canSell()), QString::number(till.locked()),
        till.customer() ? till.customer()->name : walkInName(till.setup()),
        QString::number(till.warehouseId().value_or(-1))};
    if (till.setup())
        for (const Option &warehouse : till.setup()->warehouses)
            shown << warehouse.name;
    if (const std::optional<Profile> &profile = m_state.session().profile())
        shown << profile->name;
    const QString drawn = shown.join(QLatin1Char('\n'));
    if (drawn == m_drawn)
        return;
    m_drawn = drawn;

    // The new tail is built whole and then swapped in. The old one is hidden and deleted later,
    // not at once, because the click that led here may still be running in one of its buttons.
    auto *tail = new QWidget(this);
    auto *row = new QHBoxLayout(tail);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (selling && m_state.canSell())
        row->addWidget(_customerButton());
    const std::optional<PosSetup> &setup = m_state.till().setup();
    // The warehouse menu shows only when there is a choice between two or more warehouses.
    if (setup && setup->warehouses.size() > 1)
        row->addWidget(_warehouseMenu());
    auto *clock = textLabel(now, TextStyle::strongBody, std::nullopt, tail);
    clock->setObjectName(clockKey);
    clock->setWordWrap(false);
    // As wide as the widest time, so that nothing beside it moves as the minutes go by.
    int widest = 0;
    // The clock's fixed width is the widest four-digit time among the ten digits, each written as
    // its Persian digit in the shape of two digits, a colon and two digits, plus 2 pixels.
    for (int digit = 0; digit < 10; ++digit) {
        const QString four = QString(4, format::faDigits(QString::number(digit)).front());
        widest = std::max(widest,
            clock->fontMetrics().horizontalAdvance(four.left(2) + QLatin1Char(':') + four.mid(2)));
    }
    clock->setFixedWidth(widest + 2);
    clock->setAlignment(Qt::AlignCenter);
    row->addWidget(clock);

    std::optional<QString> name;
    if (const std::optional<Profile> &profile = m_state.session().profile())
        name = profile->name;
    std::optional<QString> place;
    // Stays none when the till's warehouse id matches no warehouse of the setup.
    if (setup && m_state.till().warehouseId()) {
        for (const Option &warehouse : setup->warehouses)
            if (warehouse.id == *m_state.till().warehouseId())
                place = warehouse.name;
    }
    row->addWidget(new DeskWho(name, place, m_state.offline(), tail));

    if (m_tail) {
        m_row->removeWidget(m_tail);
        m_tail->hide();
        m_tail->deleteLater();
    }
    m_tail = tail;
    m_row->addWidget(m_tail);
    m_tail->show();
}

QWidget *SaleSearchBar::_customerButton()
{
    const Till &till = m_state.till();
    auto *button = new QPushButton;
    button->setObjectName(customerKey);
    // One width whoever the customer is: a long name is elided, the search field keeps its room.
    button->setFixedWidth(customerWidth);
    // The bar's height less its margins, so that its border is whole: a button's usual least
    // height would make it taller than the row, which cuts its bottom off.
    button->setProperty("zvSize", QStringLiteral("bar"));
    button->setFixedHeight(46);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    auto *icon = new QLabel(button);
    icon->setPixmap(icons::pixmap(
        QStringLiteral("person"), QColor::fromRgb(colors::brand), iconSide, devicePixelRatioF()));
    row->addWidget(icon);
    // The name goes through faDigits; with no customer, the setup's walk-in name stands in its
    // place.
    auto *name = new ElidedLabel(
        till.customer() ? format::faDigits(till.customer()->name) : walkInName(till.setup()),
        button);
    name->setObjectName(QStringLiteral("till-customer-name"));
    name->setFont(textFont(TextStyle::strongBody));
    row->addWidget(name, 1);
    row->addWidget(new KeyCap(QStringLiteral("F6"), button));
    button->setEnabled(!till.locked()); // the cart out for sale keeps its customer
    // The dialog opens over `over`, not over the bar, and runs as a spawned task.
    connect(button, &QPushButton::clicked, this, [this] { spawn(m_state.chooseCustomer(m_over)); });
    return button;
}

QWidget *SaleSearchBar::_warehouseMenu()
{
    auto *button = new QToolButton;
    button->setObjectName(warehouseKey);
    button->setToolTip(QStringLiteral("انبار"));
    button->setIcon(icons::icon(QStringLiteral("warehouse"), QColor::fromRgb(colors::ink)));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(46, 46);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setEnabled(!m_state.till().locked()); // the cart out for sale keeps its warehouse
    button->setStyleSheet(
        QStringLiteral("QToolButton { background: white; border: 1px solid %1; "
                       "border-radius: 12px; }"
                       "QToolButton:hover { background: %2; }"
                       "QToolButton::menu-indicator { image: none; }")
            .arg(QColor::fromRgb(colors::line).name(), QColor::fromRgb(colors::page).name()));
    button->setFocusPolicy(Qt::NoFocus);
    auto *menu = new QMenu(button);
    // This is only called when the setup has more than one warehouse, so setup() is present here.
    for (const Option &warehouse : m_state.till().setup()->warehouses) {
        QAction *action = menu->addAction(warehouse.name);
        action->setCheckable(true);
        // Comparing the optional id with an id is false while no warehouse is set, so then nothing
        // is checked.
        action->setChecked(m_state.till().warehouseId() == warehouse.id);
        connect(action, &QAction::triggered, this,
            [this, id = warehouse.id] { spawn(warehousechoice::choose(m_state, id, m_over)); });
    }
    button->setMenu(menu);
    return button;
}

// A white bar with a 1-pixel line along its bottom edge.
void SaleSearchBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgb(colors::line));
}

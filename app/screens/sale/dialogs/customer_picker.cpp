#include "customer_picker.h"

#include "api/api_exception.h"
#include "api/till.h"
#include "async.h"
#include "desktop/walk_in.h"
#include "format.h"
#include "json.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/sheet.h"
#include "ui/spinner.h"
#include "ui/text.h"
#include "ui/zv_row.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr auto searchDelay = std::chrono::milliseconds(300);
constexpr qreal heightShare = 0.6;
// On a wide till a full-width sheet would stretch one search field across the whole screen.
constexpr int widest = 720;
constexpr qreal corner = 24;

ZvRow *entry(const QString &icon, Tone tone, const QString &name, std::function<void()> onTap,
    QWidget *parent)
{
    ZvRow::Options options;
    options.onTap = std::move(onTap);
    return new ZvRow(new IconTile(icon, tone, 40), name, std::move(options), parent);
}

} // namespace

CustomerPicker::CustomerPicker(Till &till, QWidget *over)
    : QDialog(over, Qt::Popup | Qt::FramelessWindowHint)
    , m_till(till)
    , m_over(over)
{
    setObjectName(key);
    // A popup closes on a click outside it; that click must not also land on the screen below.
    setAttribute(Qt::WA_NoMouseReplay);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 48, 20, 12); // the handle and the close button above
    column->setSpacing(0);

    m_search = new QLineEdit(this);
    m_search->setObjectName(searchKey);
    m_search->setPlaceholderText(QStringLiteral("نام یا موبایل مشتری"));
    // A mobile number would otherwise pull the text to the left, a name back to the right.
    m_search->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_search->addAction(icons::icon(QStringLiteral("search"), QColor::fromRgb(colors::faint)),
        QLineEdit::LeadingPosition);
    auto *inside = new QHBoxLayout(m_search);
    inside->setContentsMargins(14, 0, 14, 0);
    inside->addStretch(1);
    m_spinner = new Spinner(QColor::fromRgb(colors::brand), 18, m_search);
    m_spinner->setObjectName(busyKey);
    inside->addWidget(m_spinner);
    column->addWidget(m_search);
    column->addSpacing(8);

    auto *walkIn = entry(
        QStringLiteral("person"), Tone::brand, walkInName(m_till.setup()),
        [this] {
            _choose(Option {0, {}, false});
        },
        this);
    walkIn->setObjectName(walkInKey);
    column->addWidget(walkIn);
    m_walkIn = walkIn;

    auto *rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, QColor::fromRgb(colors::softGrey));
    rule->setPalette(rulePalette);
    column->addWidget(rule);

    m_errorLine = textLabel({}, TextStyle::body, QColor::fromRgb(colors::danger), this);
    m_errorLine->setObjectName(errorKey);
    m_errorLine->setContentsMargins(16, 10, 16, 2);
    column->addWidget(m_errorLine);

    auto *scroller = new QScrollArea(this);
    m_scroller = scroller;
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroller);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    pageColumn->addLayout(m_rows);
    m_empty = textLabel(QStringLiteral("مشتری‌ای با این نام پیدا نشد."),
        TextStyle::body, QColor::fromRgb(colors::faint), page);
    m_empty->setObjectName(emptyKey);
    // Spaced by a layout: the stylesheet polishes away a label's own margins inside a scroller.
    auto *emptyBox = new QVBoxLayout;
    emptyBox->setContentsMargins(16, 16, 16, 16);
    emptyBox->addWidget(m_empty);
    pageColumn->addLayout(emptyBox);
    pageColumn->addStretch(1);
    scroller->setWidget(page);
    column->addWidget(scroller, 1);

    m_timer.setSingleShot(true);
    m_timer.setInterval(searchDelay);
    connect(&m_timer, &QTimer::timeout, this, [this] { spawn(_search(m_search->text())); });
    connect(m_search, &QLineEdit::textChanged, this, &CustomerPicker::_onChanged);

    const int height = qRound(over->height() * heightShare);
    const int width = qMin(over->width(), widest);
    setFixedSize(width, height);
    move(over->mapToGlobal(QPoint((over->width() - width) / 2, over->height() - height)));

    // The screen behind stays in sight but plainly out of reach.
    m_scrim = sheet::addScrim(this, over);
    if (m_scrim)
        m_scrim->hide(); // until the sheet shows
    m_close = sheet::addCloseButton(this);
    // The arrows and Enter are the picker's while the search field has the focus.
    m_search->installEventFilter(this);

    m_search->setFocus(Qt::PopupFocusReason);
    _render();
}

void CustomerPicker::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_scrim) {
        m_scrim->raise();
        m_scrim->show();
    }
    m_search->setFocus(Qt::PopupFocusReason);
}

void CustomerPicker::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A mask, not a see-through window: without a compositor that would show black corners.
    sheet::roundCorners(this, int(corner), false);
    m_close->move(isRightToLeft() ? 8 : width() - 8 - m_close->width(), 8);
    m_close->raise();
}

bool CustomerPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Down:
            _move(1);
            return true;
        case Qt::Key_Up:
            _move(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Nothing chosen: a single result is the one meant, as in the sale's search.
            if (Tappable *row = _row(m_current < 0 && m_results.size() == 1 ? 1 : m_current))
                row->click();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

Tappable *CustomerPicker::_row(int index) const
{
    if (index < 0)
        return nullptr;
    if (index == 0)
        return m_walkIn;
    QLayoutItem *item = m_rows->itemAt(index - 1);
    return item ? qobject_cast<Tappable *>(item->widget()) : nullptr;
}

void CustomerPicker::_move(int step)
{
    // The walk-in entry first, then the results; the ends hold.
    const int last = m_rows->count();
    const int next = std::clamp(m_current + step, 0, last);
    _setCurrent(next);
}

void CustomerPicker::_setCurrent(int index)
{
    if (Tappable *old = _row(m_current))
        old->setChosen(false);
    m_current = index;
    if (Tappable *row = _row(m_current)) {
        row->setChosen(true);
        if (m_scroller && m_current > 0)
            m_scroller->ensureWidgetVisible(row);
    }
}

void CustomerPicker::done(int result)
{
    m_timer.stop();
    ++m_searchGen; // an answer still on its way has no sheet to go to
    delete m_scrim;
    QDialog::done(result);
}

void CustomerPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounded at the top only: the sheet rests on the bottom edge.
    const QRectF area = rect();
    QPainterPath path;
    path.addRoundedRect(area.adjusted(0, 0, 0, corner), corner, corner);
    painter.setClipRect(area);
    painter.fillPath(path, Qt::white);
    const QRectF handle(area.center().x() - 18, 10, 36, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(colors::outline));
    painter.drawRoundedRect(handle, 2, 2);
}

void CustomerPicker::_onChanged()
{
    m_timer.start();
}

QCoro::Task<> CustomerPicker::_search(QString text)
{
    const quint64 generation = ++m_searchGen;
    if (text.trimmed().isEmpty()) {
        // Blank: nothing to ask; what an older search brings back is no longer wanted.
        m_results.clear();
        m_busy = false;
        _showResults();
        _render();
        co_return;
    }
    m_busy = true;
    _render();

    QPointer<CustomerPicker> self(this);
    std::optional<std::vector<Option>> found;
    QString failure;
    try {
        found = co_await m_till.customers(text);
    } catch (const ApiException &error) {
        failure = error.message;
    } catch (const json::FormatError &) {
        failure = ApiException::generalMessage();
    } catch (...) {
        if (self && generation == m_searchGen) {
            m_busy = false;
            _render();
        }
        throw;
    }
    // A slower answer to an older text must not replace a newer one.
    if (!self || generation != m_searchGen)
        co_return;
    if (found) {
        m_results = std::move(*found);
        m_error.reset();
        _showResults();
    } else {
        m_error = failure; // the results of the last good search stay
    }
    m_busy = false;
    _render();
}

void CustomerPicker::_choose(Option option)
{
    m_chosen = std::move(option);
    accept();
}

void CustomerPicker::_showResults()
{
    // A new list: no choice until an arrow makes one (the walk-in entry stays as it was).
    if (m_current > 0)
        m_current = -1;
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < m_results.size(); ++i) {
        const Option &option = m_results[i];
        ZvRow *row = entry(
            QStringLiteral("person"), Tone::neutral, format::faDigits(option.name),
            [this, option] { _choose(option); }, m_empty->parentWidget());
        row->setObjectName(resultKey + QString::number(i));
        m_rows->addWidget(row);
    }
}

void CustomerPicker::_render()
{
    m_spinner->setVisible(m_busy);
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    m_empty->setVisible(m_results.empty() && !m_busy && !m_error);
}

QCoro::Task<std::optional<Option>> chooseCustomer(Till &till, QWidget *over)
{
    auto *picker = new CustomerPicker(till, over);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<CustomerPicker> guard(picker);
    const int result = co_await awaitFinished(picker);
    if (!guard || result != QDialog::Accepted)
        co_return std::nullopt;
    co_return guard->chosen();
}

#include "sheet.h"

#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/text.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QToolButton>

#include <algorithm>

namespace sheet {

namespace {

const char *const pageProperty = "zvPage";
const char *const dressedProperty = "zvSheet";
constexpr int radius = 16;
constexpr int closeSide = 32;
constexpr int closeInset = 8;
// Room above the first line for the close button, so that a long title never runs under it.
constexpr int headerRoom = closeSide + closeInset + 4;

QRegion roundedRegion(const QRect &area, int corner, bool bottomToo)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(area.adjusted(0, 0, 0, bottomToo ? 0 : corner)), corner, corner);
    // A mask has no partial pixels; the polygon follows the curve closely enough at this size.
    return QRegion(path.toFillPolygon().toPolygon()).intersected(area);
}

// Keeps the close button in its corner, the corners round and the card centred over the
// window behind it as the card grows (an error line appears) or that window moves.
class Keeper : public QObject
{
public:
    Keeper(QDialog *dialog, QWidget *over, QWidget *close, QWidget *title)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_over(over)
        , m_close(close)
        , m_title(title)
    {
        dialog->installEventFilter(this);
        if (over)
            over->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_dialog && (type == QEvent::Resize || type == QEvent::Show)) {
            place();
        } else if (watched == m_over && (type == QEvent::Move || type == QEvent::Resize)
            && m_dialog->isVisible()) {
            place();
        }
        return false;
    }

private:
    void place()
    {
        if (m_close) {
            // The end of the top edge: the left, in right-to-left text.
            const int x = m_dialog->isRightToLeft() ? closeInset
                                                    : m_dialog->width() - closeInset - closeSide;
            m_close->move(x, closeInset);
            m_close->raise();
        }
        if (m_title) {
            // Beside the close button, in the room kept above the first line.
            const int side = 24;
            const int width = m_dialog->width() - side - closeInset - closeSide - 8;
            const int x = m_dialog->isRightToLeft() ? closeInset + closeSide + 8 : side;
            m_title->setGeometry(x, closeInset, std::max(width, 0), closeSide);
        }
        roundCorners(m_dialog, radius);
        if (m_over) {
            QRect frame = m_dialog->frameGeometry();
            frame.moveCenter(m_over->geometry().center());
            if (frame.topLeft() != m_dialog->pos())
                m_dialog->move(frame.topLeft());
        }
    }

    QDialog *m_dialog;
    QPointer<QWidget> m_over;
    QPointer<QWidget> m_close;
    QPointer<QWidget> m_title;
};

// Keeps a page over the whole inside of the window it was opened from, as that window moves,
// is resized or maximised: the page is part of the till's window, not a window of its own.
class PageKeeper : public QObject
{
public:
    PageKeeper(QDialog *page, QWidget *over)
        : QObject(page)
        , m_page(page)
        , m_over(over)
    {
        page->installEventFilter(this);
        over->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((watched == m_page && type == QEvent::Show)
            || (watched == m_over
                && (type == QEvent::Move || type == QEvent::Resize
                    || type == QEvent::WindowStateChange)))
            place();
        return false;
    }

private:
    void place()
    {
        if (m_over && m_page->geometry() != m_over->geometry())
            m_page->setGeometry(m_over->geometry());
    }

    QDialog *m_page;
    QPointer<QWidget> m_over;
};

const char *const placedProperty = "zvPagePlaced";

void placePage(QDialog *page)
{
    QWidget *over = page->parentWidget() ? page->parentWidget()->window() : nullptr;
    if (!over || page->property(placedProperty).toBool())
        return;
    page->setProperty(placedProperty, true);
    if (!page->isVisible())
        page->setWindowFlags(page->windowFlags() | Qt::FramelessWindowHint);
    new PageKeeper(page, over);
}

} // namespace

void markPage(QDialog *dialog)
{
    dialog->setProperty(pageProperty, true);
}

bool isPage(const QDialog *dialog)
{
    return dialog->property(pageProperty).toBool();
}

void roundCorners(QWidget *window, int corner, bool bottomToo)
{
    window->setMask(roundedRegion(window->rect(), corner, bottomToo));
}

QWidget *addCloseButton(QDialog *dialog)
{
    auto *close = new QToolButton(dialog);
    close->setObjectName(closeKey);
    close->setIcon(icons::icon(QStringLiteral("close"), QColor::fromRgb(colors::muted)));
    close->setIconSize(QSize(20, 20));
    close->setFixedSize(closeSide, closeSide);
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("بستن (Esc)"));
    // Esc and the dialog's own buttons serve the keyboard; Tab need not stop here.
    close->setFocusPolicy(Qt::NoFocus);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    close->show();
    return close;
}

QWidget *addScrim(QDialog *dialog, QWidget *over)
{
    if (!over)
        return nullptr;
    auto *scrim = new QWidget(over);
    scrim->setObjectName(scrimKey);
    scrim->setAutoFillBackground(true);
    QColor shade = QColor::fromRgb(colors::ink);
    shade.setAlphaF(0.32f);
    QPalette palette = scrim->palette();
    palette.setColor(QPalette::Window, shade);
    scrim->setPalette(palette);
    scrim->setGeometry(over->rect());

    // Follows the window it covers, and goes with the dialog's answer or the dialog itself.
    class Follower : public QObject
    {
    public:
        Follower(QWidget *scrim, QWidget *over)
            : QObject(scrim)
            , m_scrim(scrim)
        {
            over->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Resize)
                m_scrim->setGeometry(static_cast<QWidget *>(watched)->rect());
            return false;
        }

    private:
        QWidget *m_scrim;
    };
    new Follower(scrim, over);

    const QPointer<QWidget> guard(scrim);
    const auto drop = [guard] {
        if (guard)
            guard->deleteLater();
    };
    QObject::connect(dialog, &QDialog::finished, scrim, drop);
    QObject::connect(dialog, &QObject::destroyed, scrim, drop);
    scrim->raise();
    scrim->show();
    return scrim;
}

void dress(QDialog *dialog)
{
    if (isPage(dialog)) {
        placePage(dialog);
        return;
    }
    // A popup places and shapes itself (the customer picker).
    if (dialog->property(dressedProperty).toBool() || dialog->windowType() == Qt::Popup)
        return;
    dialog->setProperty(dressedProperty, true);
    QWidget *over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!dialog->isVisible())
        dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    if (QLayout *layout = dialog->layout()) {
        QMargins margins = layout->contentsMargins();
        if (margins.top() < headerRoom)
            margins.setTop(headerRoom);
        // A question's text and buttons keep off the card's edges as the till's own dialogs do.
        if (qobject_cast<QMessageBox *>(dialog))
            margins = QMargins(std::max(margins.left(), 24), margins.top(),
                std::max(margins.right(), 24), std::max(margins.bottom(), 20));
        layout->setContentsMargins(margins);
    }
    QWidget *close = addCloseButton(dialog);
    // A question's title would be lost with the frame: it heads the card instead. The till's
    // own dialogs write their titles themselves.
    QLabel *title = nullptr;
    if (qobject_cast<QMessageBox *>(dialog) && !dialog->windowTitle().isEmpty()) {
        title = textLabel(dialog->windowTitle(), TextStyle::title, std::nullopt, dialog);
        title->setObjectName(titleKey);
        title->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
        title->show();
    }
    addScrim(dialog, over);
    new Keeper(dialog, over, close, title);
    dialog->adjustSize();
    if (over) {
        QRect frame(QPoint(), dialog->size());
        frame.moveCenter(over->geometry().center());
        dialog->move(frame.topLeft());
    }
}

} // namespace sheet

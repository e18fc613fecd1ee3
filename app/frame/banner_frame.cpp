/*
 * Attaches an update banner to a dialog when it is shown. An application-wide filter catches the
 * Show of each QDialog window and marks it with a property, so a later show adds no second banner.
 * It then creates the banner with a placer that keeps the banner's geometry and the dialog's top
 * margin in step.
 */
#include "banner_frame.h"

#include "desktop/update_banner.h"
#include "desktop/updater.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace {

const char *const framedProperty = "zvBannerFramed";

// Keeps the banner across the top of its dialog and the dialog's layout below it.
class BannerPlacer : public QObject
{
public:
    BannerPlacer(QWidget *window, UpdateBanner *banner)
        : QObject(banner)
        , m_window(window)
        , m_banner(banner)
        , m_margins(window->contentsMargins())
    {
        window->installEventFilter(this);
        banner->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            place();
            break;
        default:
            break;
        }
        // Returns false so that the dialog and the banner still handle each event themselves.
        return false;
    }

private:
    void place()
    {
        // A hidden banner takes no height, and the margin goes back to the dialog's own.
        const int height = m_banner->isVisibleTo(m_window) ? m_banner->sizeHint().height() : 0;
        m_banner->setGeometry(0, 0, m_window->width(), height);
        m_banner->raise();
        QMargins margins = m_margins;
        margins.setTop(m_margins.top() + height);
        if (m_window->contentsMargins() != margins)
            m_window->setContentsMargins(margins);
    }

    QWidget *m_window;
    UpdateBanner *m_banner;
    QMargins m_margins;
};

} // namespace

BannerFrame::BannerFrame(Updater *updater, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
{
    qApp->installEventFilter(this);
}

bool BannerFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow() && !dialog->property(framedProperty).toBool())
            attach(dialog);
    }
    return false;
}

void BannerFrame::attach(QWidget *window)
{
    window->setProperty(framedProperty, true);
    auto *banner = new UpdateBanner(m_updater, window);
    new BannerPlacer(window, banner);
}

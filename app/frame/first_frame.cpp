#include "first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The latest the work waits for a window that is never painted (hidden, in a test).
constexpr int longestWaitMs = 300;

// Waits on the window for its first paint, then posts the work behind it, once.
class FirstFrame : public QObject
{
public:
    FirstFrame(QWidget *window, std::function<void()> work)
        : QObject(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(longestWaitMs, this, [this] { _run(); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's update request paints it; the work goes behind that, at low priority.
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
        }
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        _run();
        return true;
    }

private:
    void _run()
    {
        if (!m_work)
            return;
        std::function<void()> work = std::exchange(m_work, nullptr);
        deleteLater();
        work();
    }

    std::function<void()> m_work;
};

} // namespace

void afterFirstFrame(QWidget *window, std::function<void()> work)
{
    new FirstFrame(window, std::move(work));
}

#include "after_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

// Posted at the lowest priority, twice: a layout may ask for the paint only once it has run
// itself, and its request then stands behind the first turn.
class FrameWaiter : public QObject
{
public:
    FrameWaiter(std::function<void()> work, QObject *parent)
        : QObject(parent)
        , m_work(std::move(work))
    {
        _post();
    }

    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (++m_turns < 2) {
            _post();
            return true;
        }
        deleteLater();
        m_work();
        return true;
    }

private:
    void _post()
    {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    }

    std::function<void()> m_work;
    int m_turns = 0;
};

} // namespace

void afterFrame(QObject *context, std::function<void()> work)
{
    new FrameWaiter(std::move(work), context);
}

#include "gate.h"

#include "first_frame.h"
#include "screens/login_screen.h"
#include "ui/colors.h"
#include "ui/spinner.h"

#include <QGridLayout>
#include <QStackedLayout>

_Gate::_Gate(Session &session, SaleScreenFactory saleScreen, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_saleScreen(std::move(saleScreen))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("gate"));
    connect(&m_session, &Session::changed, this, &_Gate::_rebuild);
    _rebuild();
    // The keyring answers on its own thread: the sign-in screen is built in the meantime, so
    // that it is ready to show when there is no stored session.
    if (m_shown == SessionState::starting && parentWidget())
        afterFirstFrame(window(), [self = QPointer<_Gate>(this)] {
            if (self)
                self->_prepareSignIn();
        });
}

void _Gate::_prepareSignIn()
{
    if (m_shown != SessionState::starting || m_signIn)
        return;
    m_signIn = new LoginScreen(m_session, this);
    m_signIn->hide();
    // Styled and measured now, while the thread waits, rather than when it is shown.
    m_signIn->ensurePolished();
    m_signIn->sizeHint();
}

void _Gate::_rebuild()
{
    const SessionState state = m_session.state();
    if (m_shown == state)
        return;
    m_shown = state;
    QWidget *next = build(state);
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    // Later: the old page may be the sender of the very notification being handled.
    if (m_page)
        m_page->deleteLater();
    m_page = next;
}

QWidget *_Gate::build(SessionState state)
{
    switch (state) {
    case SessionState::signedOut:
        // One built beforehand knows nothing of a session the service has just ended.
        if (m_signIn && !m_session.endedFor())
            return std::exchange(m_signIn, nullptr).data();
        delete m_signIn.data();
        return new LoginScreen(m_session, this);
    case SessionState::signedIn:
        delete m_signIn.data();
        return new MainShell(m_session, m_saleScreen, this);
    case SessionState::starting:
        break;
    }
    auto *waiting = new QWidget(this);
    waiting->setObjectName(QStringLiteral("gate-waiting"));
    auto *centre = new QGridLayout(waiting);
    centre->addWidget(
        new Spinner(QColor::fromRgb(colors::brand), 36, waiting), 0, 0, Qt::AlignCenter);
    return waiting;
}

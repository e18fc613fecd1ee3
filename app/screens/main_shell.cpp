/*
 * Chooses the page shown while signed in. When the session's profile admits the user, the page is
 * the sale screen; otherwise it is a refusal page with a sign-out button. Every Session::changed
 * signal reruns _rebuild. A fresh page is swapped into the stacked layout only when the admission
 * answer changes, and the old page is handed to the event loop for deletion.
 */
#include "main_shell.h"

#include "api/session.h"
#include "async.h"
#include "ui/empty_state.h"

#include <QStackedLayout>

MainShell::MainShell(Session &session, SaleScreenFactory saleScreen, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_saleScreen(std::move(saleScreen))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("main-shell"));
    connect(&m_session, &Session::changed, this, &MainShell::_rebuild);
    _rebuild();
}

bool MainShell::admits(const Session &session)
{
    // Without a profile the till started offline on a stored token: let the user work.
    const auto &profile = session.profile();
    return !profile || profile->can(QStringLiteral("pos.view"))
        || profile->can(QStringLiteral("pos.create"));
}

void MainShell::_rebuild()
{
    // Leaving the signed-in state: the gate is replacing this shell, nothing to build.
    if (m_page && m_session.state() != SessionState::signedIn)
        return;
    const bool admitted = admits(m_session);
    // The first call always builds, because m_page starts null. Later calls rebuild only when the
    // answer changes, so a session change that keeps the same answer leaves the current page, and
    // what was typed on it, in place.
    if (m_page && admitted == m_admitted)
        return;
    m_admitted = admitted;
    QWidget *next = admitted ? buildSale() : buildRefusal();
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    // The new page is made current before the old one is deleted, and that deletion is deferred to
    // the event loop rather than done at once.
    if (m_page)
        m_page->deleteLater();
    m_page = next;
}

QWidget *MainShell::buildSale()
{
    // With an empty factory, a notice page takes the sale screen's place, so an admitted user
    // still sees a page.
    if (m_saleScreen)
        return m_saleScreen(m_session, this);
    auto *missing = new EmptyState(QStringLiteral("point_of_sale"),
        QStringLiteral("صفحهٔ فروش در این نسخهٔ برنامه نیست؛ با این نسخه "
                       "نمی‌توان "
                       "فروخت."),
        {}, {}, this);
    missing->setObjectName(QStringLiteral("sale-unavailable"));
    return missing;
}

QWidget *MainShell::buildRefusal()
{
    auto *refusal = new EmptyState(
        QStringLiteral("lock"),
        QStringLiteral("این حساب اجازهٔ کار با صندوق فروش را ندارد. از مدیر فروشگاه بخواهید "
                       "دسترسی «فروش سریع» را بدهد."),
        [session = &m_session] { spawn(session->signOut()); }, QStringLiteral("خروج از حساب"),
        this);
    refusal->setObjectName(QStringLiteral("no-permission"));
    return refusal;
}

#pragma once

#include "api/session.h"
#include "screens/main_shell.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedLayout;

// Shows what the session's state says: a waiting page while it starts, the sign-in screen
// when signed out, the main shell when signed in. Only a change of state replaces the page.
class _Gate : public QWidget
{
    Q_OBJECT
public:
    _Gate(Session &session, SaleScreenFactory saleScreen, QWidget *parent = nullptr);

    QWidget *page() const { return m_page; }

private:
    void _rebuild();
    QWidget *build(SessionState state);
    void _prepareSignIn();

    Session &m_session;
    SaleScreenFactory m_saleScreen;
    QStackedLayout *m_stack;
    QWidget *m_page = nullptr;
    std::optional<SessionState> m_shown;
    // The sign-in screen, built while the stored session is looked for; shown if there is none.
    QPointer<QWidget> m_signIn;
};

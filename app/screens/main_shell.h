#pragma once

#include <QWidget>

#include <functional>

class QStackedLayout;
class Session;

// Builds the sale screen; empty until this build has one.
using SaleScreenFactory = std::function<QWidget *(Session &session, QWidget *parent)>;

// The signed-in page: the sale screen for users with a till permission (or when no profile
// could be fetched), a no-permission page with a way out for everyone else. The test runs
// again on every change of the session, so a changed profile takes effect at once.
class MainShell : public QWidget
{
    Q_OBJECT
public:
    MainShell(Session &session, SaleScreenFactory saleScreen, QWidget *parent = nullptr);

    // True when the session's profile lets its user into the till.
    static bool admits(const Session &session);

private:
    void _rebuild();
    QWidget *buildSale();
    QWidget *buildRefusal();

    Session &m_session;
    SaleScreenFactory m_saleScreen;
    QStackedLayout *m_stack;
    QWidget *m_page = nullptr;
    bool m_admitted = false;
};

#include "sale_screen.h"

#include "desktop_layout.h"
#include "sale_state.h"

#include <QVBoxLayout>

SaleScreen::SaleScreen(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_state(new SaleScreenState(session, this))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("sale-screen"));
    m_column->setContentsMargins(0, 0, 0, 0);
    // Only the desktop layout exists so far: every width gets it.
    m_state->setWide(true);
    m_view = new DesktopLayout(*m_state, this);
    m_column->addWidget(m_view);
    m_state->start();
}

SaleScreen::~SaleScreen()
{
    // The view goes first: it listens to the state.
    delete m_view;
}

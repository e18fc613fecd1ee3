/*
 * Builds the sale page around one state object that lives as long as the screen, and swaps a
 * desktop or compact view in and out as the width crosses wideFrom. Kept carts are restored into
 * the state before it starts. On destruction the view is deleted before the carts are kept.
 */
#include "sale_screen.h"

#include "compact_layout.h"
#include "desktop_layout.h"
#include "kept_carts.h"
#include "sale_state.h"
#include "search_bar.h"
#include "wedge_scanner.h"

#include <QApplication>
#include <QVBoxLayout>

SaleScreen::SaleScreen(Session &session, QWidget *parent, Updater *updater)
    : QWidget(parent)
    , m_state(new SaleScreenState(session, this))
    , m_column(new QVBoxLayout(this))
{
    m_state->setUpdater(updater);
    setObjectName(QStringLiteral("sale-screen"));
    m_column->setContentsMargins(0, 0, 0, 0);
    _fit();
    // The getter is read at each event, so scanner bursts follow the current view's search field
    // across swaps.
    qApp->installEventFilter(new WedgeScanner(
        this, [this] { return m_searchField.data(); }, this));
    keptcarts::bringBack(session, *m_state);
    m_state->start();
}

SaleScreen::~SaleScreen()
{
    // The view goes first: it listens to the state.
    delete m_view;
    keptcarts::keep(m_state->session(), *m_state);
}

void SaleScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _fit();
}

void SaleScreen::_fit()
{
    const bool wide = width() >= wideFrom;
    // Rebuilds only on the first call or when the side changes; resizing from 950 to 920 keeps the
    // desktop view.
    if (m_view && wide == m_state->wide())
        return;
    // The search field keeps the keyboard across the change.
    const QWidget *focused = QApplication::focusWidget();
    const bool searching = m_view && focused && m_view->isAncestorOf(focused)
        && focused->objectName() == SaleSearchBar::fieldKey;
    delete m_view;
    m_state->setWide(wide);
    QLineEdit *field;
    if (wide) {
        auto *desktop = new DesktopLayout(*m_state, this);
        field = desktop->searchBar()->field();
        m_view = desktop;
    } else {
        auto *compact = new CompactLayout(*m_state, this, this);
        field = compact->searchField();
        m_view = compact;
    }
    m_searchField = field;
    m_column->addWidget(m_view);
    // Qt leaves a child added to an already shown parent hidden until it is shown.
    if (isVisible())
        m_view->show();
    if (searching)
        field->setFocus(Qt::OtherFocusReason);
}

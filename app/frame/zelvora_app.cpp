/*
 * Builds the till's root interface into a host window. It creates the updater and the session,
 * sets right-to-left direction and stacks the update banner above the gate, which gets the session
 * and an optional sale-screen factory bound to the updater. A filter on the window stops a close
 * while the session's journal reports money out, and a coroutine asks first. The destructor
 * deletes the gate before the session goes, then disposes the updater.
 */
#include "zelvora_app.h"

#include "api/journal.h"
#include "api/session.h"
#include "async.h"
#include "banner_frame.h"
#include "config.h"
#include "desktop/update_banner.h"
#include "desktop/updater.h"
#include "first_frame.h"
#include "gate.h"
#include "screens/sale/sale_state.h"
#include "ui/dialogs.h"
#include "ui/icons.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

ZelvoraApp::ZelvoraApp(QWidget *window, Options options, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_options(std::move(options))
    , m_updater(std::make_unique<Updater>(m_options.baseUrl))
{
    // The stored session is looked for first: the keyring answers on its own thread while this
    // one builds the window.
    session();
    m_updater->start();
    // The icon waits for the first frame: it is no part of it.
    afterFirstFrame(
        window, [window] { window->setWindowIcon(QIcon(QPixmap::fromImage(icons::product()))); });

    QGuiApplication::setApplicationDisplayName(config::title());
    // The locale stays English (United States); direction is imposed, not taken from it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    window->setLayoutDirection(Qt::RightToLeft);

    m_bannerFrame = new BannerFrame(m_updater.get(), this);

    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new UpdateBanner(m_updater.get(), window));
    SaleScreenFactory saleScreen;
    // Without a maker in the options, the gate gets an empty factory.
    if (m_options.saleScreen)
        saleScreen = [make = m_options.saleScreen, updater = m_updater.get()](Session &session,
                         QWidget *parent) { return make(session, updater, parent); };
    // This returns the session created at the top of the constructor, so the gate and later
    // callers share one instance.
    m_gate = new _Gate(session(), std::move(saleScreen), window);
    column->addWidget(m_gate, 1);
    window->installEventFilter(this);
}

bool ZelvoraApp::eventFilter(QObject *watched, QEvent *event)
{
    // With no session, nothing can be out. m_closing lets the close that a confirmed dialog sends
    // straight through.
    if (watched == m_window && event->type() == QEvent::Close && !m_closing && m_session
        && m_session->journal().anyOut()) {
        event->ignore();
        spawn(_askToClose());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> ZelvoraApp::_askToClose()
{
    // The object may be destroyed while the dialog is awaited, so the pointer is checked before
    // any member is touched.
    QPointer<ZelvoraApp> self(this);
    auto *dialog = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("بستن صندوق"),
        QStringLiteral("صندوق را می‌بندید؟") + QLatin1Char('\n') + keptWorkText,
        QMessageBox::NoButton, m_window);
    dialog->setObjectName(QStringLiteral("close-dialog"));
    dialog->addButton(QStringLiteral("انصراف"), QMessageBox::RejectRole);
    QAbstractButton *leave = dialog->addButton(QStringLiteral("بستن"), QMessageBox::AcceptRole);
    leave->setObjectName(QStringLiteral("close-confirm"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitFinished(dialog);
    if (!self || dialog->clickedButton() != leave)
        co_return;
    // This is set before close() so that the filter does not ask a second time.
    m_closing = true;
    m_window->close();
}

ZelvoraApp::~ZelvoraApp()
{
    // The pages hold the session by reference: they go before it does.
    delete m_gate.data();
    // The session and updater are freed by their unique pointers after this body, once the gate is
    // already gone.
    m_updater->dispose();
}

Session &ZelvoraApp::session()
{
    if (!m_session) {
        m_session = std::make_unique<Session>(m_options.baseUrl);
        spawn(m_session->restore());
    }
    return *m_session;
}

/*
 * Ties the sale screen's state to the cash drawer. afterCash and openByHand both hand drawerOrSay
 * to spawn, passing the till settings, the shift, the user's name and a reason key. moveCash
 * awaits a CashMoveDialog, records a DrawerMove in the shift, shows a message bar, then goes
 * through afterCash. bindKeys puts openByHand on F7 and moveCash on F3, and hints lists those
 * keys. Every entry point except afterCash first checks canSell.
 */
#include "drawer_actions.h"

#include "api/session.h"
#include "async.h"
#include "desktop/cash_move_dialog.h"
#include "desktop/printing.h"
#include "desktop/store.h"
#include "platform/clock.h"
#include "screens/sale/sale_state.h"
#include "ui/dialogs.h"
#include "ui/message_bar.h"

#include <QPointer>
#include <QShortcut>

namespace drawer {

namespace {

QString userOf(const SaleScreenState &state)
{
    const std::optional<Profile> &profile = state.session().profile();
    // Without a profile the user's name is empty rather than failing.
    return profile ? profile->name : QString();
}

// A user who may sell; a viewer's F3 and F7 do nothing.
bool allowed(const SaleScreenState &state)
{
    return state.canSell();
}

} // namespace

void afterCash(SaleScreenState &state, QWidget *over, const QString &reason)
{
    const TillSettings settings = state.prefs().values();
    // Needs both the cash setting and a reachable drawer; otherwise it returns without spawning
    // anything.
    if (!settings.drawerOnCash || !drawerReachable(settings))
        return;
    // spawn starts the task without awaiting it, so afterCash returns before the drawer answers.
    spawn(drawerOrSay(over, settings, &state.shift(), userOf(state), reason));
}

void openByHand(SaleScreenState &state, QWidget *over)
{
    if (!allowed(state))
        return;
    // Unlike afterCash, it does not check drawerOnCash or drawerReachable; the settings go to
    // drawerOrSay as they are.
    spawn(drawerOrSay(
        over, state.prefs().values(), &state.shift(), userOf(state), DrawerOpening::key));
}

QCoro::Task<> moveCash(SaleScreenState &state, QWidget *over)
{
    if (!allowed(state))
        co_return;
    // The state, the view and the dialog can all be destroyed while this coroutine waits, so each
    // one is held by a QPointer and checked after every await.
    QPointer<SaleScreenState> self(&state);
    QPointer<QWidget> view(over);
    QPointer<CashMoveDialog> dialog = new CashMoveDialog(state.unit(), over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await awaitFinished(dialog);
    // Cancel, a state that is gone or a dialog that is gone all end here with nothing recorded.
    if (!self || !dialog || result != QDialog::Accepted)
        co_return;
    const qint64 rials = dialog->rials();
    // Stamped with the current time and the signed-in user; the sign of rials tells money put in
    // from money taken out.
    DrawerMove move {Clock::current().now(), userOf(state), rials, dialog->reason()};
    co_await state.shift().addMove(std::move(move));
    // addMove is awaited, so the state is checked again. A vanished view only skips the message;
    // afterCash then receives a null widget.
    if (!self)
        co_return;
    if (view)
        showMessageBar(view,
            rials > 0 ? QStringLiteral("ورود پول به کشو ثبت شد.")
                      : QStringLiteral("برداشت پول از کشو ثبت شد."));
    afterCash(state, view, DrawerOpening::move);
}

void bindKeys(QWidget *view, SaleScreenState &state)
{
    QPointer<SaleScreenState> self(&state);
    // Each shortcut is a child of the view and fires anywhere in its window. Connecting with the
    // view as context drops the action when the view is destroyed.
    const auto bind = [view](Qt::Key key, std::function<void()> action) {
        auto *shortcut = new QShortcut(QKeySequence(key), view);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, view, std::move(action));
    };
    // The lambdas hold only a QPointer, so a key pressed after the state is gone does nothing.
    bind(Qt::Key_F7, [self, view] {
        if (self)
            openByHand(*self, view);
    });
    bind(Qt::Key_F3, [self, view] {
        if (self)
            spawn(moveCash(*self, view));
    });
}

QList<QPair<QString, QString>> hints(const SaleScreenState &state)
{
    // Viewers get no hints, matching the keys doing nothing for them.
    if (!allowed(state))
        return {};
    return {{moveKeyHint, QStringLiteral("ورود و خروج پول")}, {openKeyHint, QStringLiteral("کشو")}};
}

} // namespace drawer

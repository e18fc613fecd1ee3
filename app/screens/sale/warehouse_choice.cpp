/*
 * Switches the sale screen to another warehouse. If that warehouse is already set, nothing
 * happens. If the cart is empty, the switch happens at once. Otherwise a confirmation dialog over
 * `over` must be accepted first. The dialog is awaited as a coroutine, so the state is held
 * through a QPointer and changed afterwards only if it still exists.
 */
#include "warehouse_choice.h"

#include "api/till.h"
#include "sale_state.h"
#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

namespace warehousechoice {

QCoro::Task<> choose(SaleScreenState &state, qint64 warehouseId, QWidget *over)
{
    const Till &till = state.till();
    if (till.warehouseId() == warehouseId)
        co_return;
    if (till.lines().empty()) {
        state.setWarehouse(warehouseId);
        co_return;
    }
    // Stays empty if there is no setup or the setup lists no such warehouse; the question then
    // names no warehouse.
    QString name;
    if (till.setup())
        for (const Option &warehouse : till.setup()->warehouses)
            if (warehouse.id == warehouseId)
                name = warehouse.name;
    QPointer<SaleScreenState> self(&state);
    const QString question
        = QStringLiteral(
              "با رفتن به «%1» کالاهای سبد برداشته می‌شوند.")
              .arg(name)
        + QStringLiteral(" انبار عوض شود؟");
    auto *dialog = new QMessageBox(
        QMessageBox::NoIcon, QStringLiteral("تغییر انبار"), question, QMessageBox::NoButton, over);
    dialog->setObjectName(dialogKey);
    dialog->addButton(QStringLiteral("انصراف"), QMessageBox::RejectRole);
    QAbstractButton *change
        = dialog->addButton(QStringLiteral("تغییر انبار"), QMessageBox::AcceptRole);
    change->setObjectName(confirmKey);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitFinished(dialog);
    if (self && dialog->clickedButton() == change)
        self->setWarehouse(warehouseId);
}

} // namespace warehousechoice

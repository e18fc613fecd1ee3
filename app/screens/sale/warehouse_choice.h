#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;
class SaleScreenState;

// A change of warehouse empties the cart (its goods and prices are another warehouse's), so with
// goods in the cart it is asked first, over `over`; an empty cart changes at once.
namespace warehousechoice {

inline const QString dialogKey = QStringLiteral("warehouse-change-dialog");
inline const QString confirmKey = QStringLiteral("warehouse-change-confirm");

QCoro::Task<> choose(SaleScreenState &state, qint64 warehouseId, QWidget *over);

} // namespace warehousechoice

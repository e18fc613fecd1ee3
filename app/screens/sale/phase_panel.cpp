/*
 * Picks the panel for a phase that is not ready. A failure shows the load error with a retry that
 * spawns the state's load again, no warehouse shows a fixed notice, and any other phase gets a
 * centred spinner.
 */
#include "phase_panel.h"

#include "async.h"
#include "ui/colors.h"
#include "ui/empty_state.h"
#include "ui/spinner.h"

#include <QVBoxLayout>

QWidget *phasePanel(SaleScreenState &state, SalePhase phase)
{
    if (phase == SalePhase::failed)
        return new EmptyState(
            QStringLiteral("cloud_off"), state.loadError().value_or(QString()),
            [&state] { spawn(state.load()); }, QStringLiteral("تلاش دوباره"));
    if (phase == SalePhase::noWarehouse)
        return new EmptyState(QStringLiteral("warehouse"),
            QStringLiteral("به هیچ انباری دسترسی ندارید. با مدیر فروشگاه تماس بگیرید."));
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("till-loading"));
    auto *centre = new QVBoxLayout(loading);
    centre->addWidget(new Spinner(QColor::fromRgb(colors::brand), 36, loading), 0, Qt::AlignCenter);
    return loading;
}

/*
 * Builds the wide till's status bar from the sale state in one pass. It picks the key hints by
 * section, by whether a sale action may run and by the connection, then adds trailing widgets: the
 * price list's sync state, the outbox's waiting and refused counts, and the shift's invoice count
 * and total. Nothing in the bar follows the state later; it shows the state as it was at the call.
 * The outbox button reaches the state through a reference captured in a connection whose context
 * is `owner`, so clicks stop reaching the state once `owner` is destroyed.
 */
#include "sale_status_bar.h"

#include "api/catalogue.h"
#include "api/till.h"
#include "desktop/parts/desk_status_bar.h"
#include "desktop_layout.h"
#include "drawer_actions.h"
#include "format.h"
#include "icon_label.h"
#include "sale_state.h"
#include "ui/colors.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QWidget *saleStatusBar(SaleScreenState &state, QWidget *owner)
{
    QList<QPair<QString, QString>> hints;
    const TillSection section = state.section();
    // Only the keys that do something for this user: a viewer's F4–F9 do nothing.
    const std::optional<PosSetup> &setup = state.till().setup();
    // While a sale action may run, the hints list each sale key this user can use. Otherwise only
    // the price search is offered, plus F5 offline in the sale section, or Esc in the other
    // sections.
    if (state.onSale()) {
        hints = {{QStringLiteral("F2"), QStringLiteral("جستجو")}};
        if (setup && setup->discountAllowed)
            hints.append({QStringLiteral("F4"), QStringLiteral("تخفیف")});
        if (!state.offline()) // the service's customers cannot be looked up offline
            hints.append({QStringLiteral("F6"), QStringLiteral("مشتری")});
        hints.append({{QStringLiteral("F8"), QStringLiteral("نگه‌داشتن فاکتور")},
            {QStringLiteral("F9"), QStringLiteral("ثبت فروش")}});
        // F5 is offered only offline; online it has nothing to act on.
        if (state.offline())
            hints.append({QStringLiteral("F5"), QStringLiteral("تلاش دوباره")});
        // The drawer's keys come from drawer::hints and always follow the sale keys.
        hints.append(drawer::hints(state));
    } else if (section == TillSection::sale && !state.offline())
        hints = {{QStringLiteral("F2"), QStringLiteral("جستجوی قیمت")}};
    else if (section == TillSection::sale)
        hints = {{QStringLiteral("F2"), QStringLiteral("جستجوی قیمت")},
            {QStringLiteral("F5"), QStringLiteral("تلاش دوباره")}};
    else if (section == TillSection::price)
        hints = {{QStringLiteral("F2"), QStringLiteral("جستجوی قیمت")},
            {QStringLiteral("Esc"), QStringLiteral("برگشت به فروش")}};
    else
        hints = {{QStringLiteral("Esc"), QStringLiteral("برگشت به فروش")}};

    QList<QWidget *> trailing;
    const Catalogue &catalogue = state.catalogue();
    // The first whole download of a list shows its count growing.
    const bool fetching = catalogue.fetched() && !catalogue.wholeAt();
    // The sync group shows in three cases: the last sync failed, a first whole download is under
    // way (a fetched count but no wholeAt yet), or a whole list exists and has been saved. A
    // failure wins over the other two in icon, colour and text.
    if (state.syncFailed() || fetching || (catalogue.wholeAt() && catalogue.savedAt())) {
        auto *sync = new QWidget;
        sync->setObjectName(DesktopLayout::syncKey);
        auto *row = new QHBoxLayout(sync);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const bool failed = state.syncFailed();
        const QColor colour = QColor::fromRgb(failed ? colors::warning : colors::muted);
        row->addWidget(iconLabel(failed ? QStringLiteral("sync_problem")
                : fetching              ? QStringLiteral("refresh")
                                        : QStringLiteral("cloud_done"),
            colour, 16, sync));
        // The texts follow the icon's order of cases. The last one dereferences savedAt(), which
        // the condition above guarantees once neither a failure nor a download applies.
        const QString text = failed
            ? QStringLiteral(
                "فهرست کالاها به‌روز نشد؛ دوباره امتحان "
                "می‌شود")
            : fetching
            ? QStringLiteral("دریافت فهرست کالاها: %1 کالا")
                  .arg(format::groupDigits(*catalogue.fetched()))
            : QStringLiteral("%1 کالا روی این کامپیوتر، به‌روز تا %2")
                  .arg(format::groupDigits(catalogue.length()),
                      format::clock(catalogue.savedAt()->time()));
        auto *label = textLabel(text, TextStyle::small, colour, sync);
        label->setObjectName(DesktopLayout::syncKey + QStringLiteral("-text"));
        label->setWordWrap(false);
        row->addWidget(label);
        trailing << sync;
    }
    // Shown when either count is above zero. For example, 3 waiting and 1 refused gives both parts
    // joined by a comma, in the danger tone; refused sales alone also turn it to danger.
    if (const int waiting = state.outboxCount(), refused = state.refusedCount();
        waiting > 0 || refused > 0) {
        QStringList said;
        if (waiting > 0)
            said << QStringLiteral("%1 فروش بدون اینترنت").arg(format::faDigits(waiting));
        if (refused > 0)
            said << QStringLiteral("%1 ثبت نشد").arg(format::faDigits(refused));
        const QString text = said.join(QStringLiteral("، "));
        auto *count = new QPushButton(text);
        count->setObjectName(DesktopLayout::outboxCountKey);
        count->setProperty("zvButton", buttonLook::text);
        count->setProperty("zvTone", toneName(refused > 0 ? Tone::danger : Tone::warning));
        count->setProperty("zvSize", "compact");
        count->setFocusPolicy(Qt::NoFocus);
        // The button takes no focus, so a click does not pull the keyboard out of the search
        // field.
        QObject::connect(
            count, &QPushButton::clicked, owner, [&state] { state.go(TillSection::outbox); });
        trailing << count;
    }
    const ShiftLog &shift = state.shift();
    auto *figures = new QWidget;
    auto *row = new QHBoxLayout(figures);
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(6);
    // Each figure is one unwrapped label. An empty key leaves it unnamed; only the total is given
    // a name here.
    const auto add = [&](const QString &text, TextStyle style, const QString &key = {}) {
        QLabel *label = textLabel(text, style, std::nullopt, figures);
        label->setWordWrap(false);
        label->setObjectName(key);
        row->addWidget(label);
    };
    add(QStringLiteral("فروش این نوبت"), TextStyle::small);
    // The invoice count is the number of sales in the shift log, with digit grouping.
    add(QStringLiteral("%1 فاکتور").arg(format::groupDigits(qint64(shift.sales().size()))),
        TextStyle::small);
    add(format::money(shift.total(), state.unit()), TextStyle::strongBody,
        DesktopLayout::shiftTotalKey);
    trailing << figures;
    return new DeskStatusBar(hints, trailing);
}

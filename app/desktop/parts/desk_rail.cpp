/*
 * Builds the dark navigation rail from a fixed table of sections: a brand tile at the top, a
 * scrollable column of rail items, then a sign-out item pinned below the scroller. Each item's tap
 * calls onSection with its own section, and the item equal to current is drawn selected. Only the
 * held item carries heldCount as its badge. The invoices entry is skipped when invoicesOffered is
 * false.
 */
#include "desk_rail.h"

#include "rail_item.h"
#include "ui/colors.h"
#include "ui/icon_tile.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

struct RailEntry
{
    TillSection section;
    const char *icon;
    QString label;
};

// Built once on the first call and shared afterwards; its order is the order of the items down the
// rail.
const QList<RailEntry> &entries()
{
    static const QList<RailEntry> all = {
        {TillSection::sale, "point_of_sale", QStringLiteral("فروش")},
        {TillSection::invoices, "receipt_long", QStringLiteral("فاکتورها")},
        {TillSection::held, "pause_circle", QStringLiteral("منتظر")},
        {TillSection::price, "local_offer", QStringLiteral("قیمت")},
        {TillSection::report, "bar_chart", QStringLiteral("گزارش")},
        {TillSection::settings, "settings", QStringLiteral("تنظیمات")},
    };
    return all;
}

} // namespace

DeskRail::DeskRail(TillSection current, std::function<void(TillSection)> onSection,
    std::function<void()> onSignOut, int heldCount, bool invoicesOffered, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desk-rail"));
    setFixedWidth(76);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 14, 8, 12);
    column->setSpacing(0);
    column->addWidget(new IconTile(QStringLiteral("storefront"), Tone::brand, 44, true, this), 0,
        Qt::AlignHCenter);
    column->addSpacing(14);

    // Both scroll bars are hidden, so a rail too short for its items shows no bar beside the
    // fixed-width tiles.
    auto *scroller = new QScrollArea(this);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *items = new QWidget(scroller);
    auto *list = new QVBoxLayout(items);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    for (const RailEntry &entry : entries()) {
        if (entry.section == TillSection::invoices && !invoicesOffered)
            continue;
        // Copied out of the shared table so that the lambda captures the section by value.
        const TillSection section = entry.section;
        auto *item = new _RailItem(
            QLatin1String(entry.icon), entry.label, section == current,
            [onSection, section] {
                // An empty onSection makes the tap do nothing instead of calling an empty
                // std::function.
                if (onSection)
                    onSection(section);
            },
            section == TillSection::held ? heldCount : 0, items);
        // Gives object names such as rail-held, built from sectionName.
        item->setObjectName(QStringLiteral("rail-") + sectionName(section));
        list->addWidget(item, 0, Qt::AlignHCenter);
    }
    // Keeps the items packed at the top when the scroller is taller than they need.
    list->addStretch(1);
    scroller->setWidget(items);
    column->addWidget(scroller, 1);

    auto *signOut = new _RailItem(
        QStringLiteral("logout"), QStringLiteral("خروج"), false, std::move(onSignOut), 0, this);
    signOut->setObjectName(QStringLiteral("till-sign-out"));
    column->addWidget(signOut, 0, Qt::AlignHCenter);
}

void DeskRail::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgb(colors::darkBrand));
}

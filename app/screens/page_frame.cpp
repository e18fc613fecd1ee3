#include "page_frame.h"

#include "ui/bar_title.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/sheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int barHeight = 64;
// The size of the till's main window, for a page opened without one behind it.
constexpr QSize mainWindow(1366, 768);

} // namespace

QVBoxLayout *framePage(QDialog *page, QWidget *opener, const QString &title, int width)
{
    page->setWindowTitle(title);
    page->setWindowModality(Qt::WindowModal);
    sheet::markPage(page);
    page->resize(opener ? opener->window()->size() : mainWindow);
    page->setStyleSheet(QStringLiteral("QDialog#%1 { background: %2; }")
                            .arg(page->objectName(), QColor::fromRgb(colors::page).name()));

    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(page);
    bar->setFixedHeight(barHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 24, 0);
    barRow->setSpacing(8);
    auto *back = new QToolButton(bar);
    back->setObjectName(pageBackKey);
    // Back points to the start side: the right, in right-to-left text; the same arrow as the
    // invoice page's.
    back->setIcon(icons::icon(QStringLiteral("arrow_forward"), QColor::fromRgb(colors::ink)));
    back->setIconSize(QSize(22, 22));
    back->setFixedSize(40, 40);
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("بازگشت"));
    QObject::connect(back, &QToolButton::clicked, page, &QDialog::reject);
    barRow->addWidget(back);
    barRow->addWidget(new BarTitle(title, {}, false, bar), 1);
    outer->addWidget(bar);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(16, 0, 16, 0);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *holder = new QWidget(page);
    holder->setMaximumWidth(width);
    holder->setLayout(column);
    // The body grows to its widest, then the margins take what is left, equally.
    middle->addStretch(1);
    middle->addWidget(holder, 1000);
    middle->addStretch(1);
    outer->addLayout(middle, 1);
    return column;
}

/*
 * Stacks the given rows in a white Surface with no spacing, putting a 1-pixel soft-grey rule,
 * inset 16 pixels on each side, before every row but the first.
 */
#include "list_group.h"

#include "colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

ListGroup::ListGroup(const QList<QWidget *> &children, QWidget *parent)
    : Surface(Qt::white, 16, Qt::transparent, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Two rows yield one rule; an empty list yields an empty group.
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (i > 0) {
            auto *rule = new QFrame(this);
            rule->setObjectName(QStringLiteral("list-divider"));
            rule->setFixedHeight(1);
            // Without auto fill the palette colour is never painted and the rule would not show.
            rule->setAutoFillBackground(true);
            QPalette palette = rule->palette();
            palette.setColor(QPalette::Window, QColor::fromRgb(colors::softGrey));
            rule->setPalette(palette);
            auto *inset = new QHBoxLayout;
            inset->setContentsMargins(16, 0, 16, 0);
            inset->addWidget(rule);
            column->addLayout(inset);
        }
        column->addWidget(children.at(i));
    }
}

/*
 * Layout helpers that strip margins and frames, plus a holder whose single child is swapped whole
 * by setHeld.
 */
#include "bare.h"

#include <QScrollArea>
#include <QVBoxLayout>

QVBoxLayout *bareColumn(QWidget *owner, int spacing)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QScrollArea *bareScroller(QWidget *parent)
{
    auto *scroller = new QScrollArea(parent);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    return scroller;
}

QWidget *bareHolder(QWidget *parent)
{
    auto *box = new QWidget(parent);
    bareColumn(box, 0);
    return box;
}

void setHeld(QWidget *holder, QWidget *child)
{
    QLayout *layout = holder->layout();
    // Empties the holder; each item must carry a widget, which is hidden at once and deleted on a
    // later turn so anything still running on it can finish.
    while (QLayoutItem *item = layout->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    // A null child hides the holder, so an empty slot takes no room in the surrounding layout.
    holder->setVisible(child);
    if (child) {
        layout->addWidget(child);
        child->show(); // now, not on the next turn of the event loop
    }
}

#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

// A column laid straight onto its owner: no margins, the given spacing.
QVBoxLayout *bareColumn(QWidget *owner, int spacing);
// A frameless scroller whose content follows its width.
QScrollArea *bareScroller(QWidget *parent);
// A holder of one child that is replaced whole.
QWidget *bareHolder(QWidget *parent);
// Puts `child` in the holder in place of what it held; no child hides the holder.
void setHeld(QWidget *holder, QWidget *child);

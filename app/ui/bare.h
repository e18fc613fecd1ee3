#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

// A column laid straight onto its owner: no margins, the given spacing.
QVBoxLayout *bareColumn(QWidget *owner, int spacing);
// A frameless scroller whose content follows its width.
QScrollArea *bareScroller(QWidget *parent);

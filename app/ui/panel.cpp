/*
 * Wraps a child in a white rounded Surface with even padding and an optional subtitle-style title
 * above it.
 */
#include "panel.h"

#include "colors.h"
#include "surface.h"
#include "text.h"

#include <QLabel>
#include <QVBoxLayout>

Panel::Panel(QWidget *child, QString title, int padding, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    // The 12-pixel bottom margin spaces panels that are stacked.
    outer->setContentsMargins(0, 0, 0, 12);
    auto *block = new Surface(Qt::white, 16, Qt::transparent, this);
    outer->addWidget(block);

    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);
    // With an empty title no label is made and titleLabel() stays null.
    if (!title.isEmpty()) {
        m_title = textLabel(title, TextStyle::subtitle, std::nullopt, block);
        column->addWidget(m_title);
    }
    column->addWidget(child);
}

/*
 * Lays a label and its value in one row: the label takes the spare width at stretch 1, the value
 * keeps its own size, aligned to the trailing side.
 */
#include "info_row.h"

#include "text.h"

#include <QHBoxLayout>
#include <QLabel>

InfoRow::InfoRow(const QString &label, const QString &value, std::optional<QColor> valueColour,
    bool emphasis, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    // Body size, but in the colour of the label style, read from textSpec.
    auto *name = textLabel(
        label, TextStyle::body, QColor::fromRgb(textSpec(TextStyle::label).colour), this);
    name->setObjectName(QStringLiteral("info-label"));
    row->addWidget(name, 1);
    m_value = textLabel(
        value, emphasis ? TextStyle::subtitle : TextStyle::strongBody, valueColour, this);
    m_value->setObjectName(QStringLiteral("info-value"));
    m_value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(m_value, 0);
}

/*
 * Stacks a label, the line edit, an optional help line and a hidden check line, naming each after
 * `key` so they can be found by name; setCheck switches the check line and the edit's error look
 * together.
 */
#include "labeled_field.h"

#include "colors.h"
#include "text.h"
#include "theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

LabeledField::LabeledField(
    const QString &label, const QString &key, const QString &help, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = textLabel(label, TextStyle::label, std::nullopt, this);
    title->setObjectName(key + QStringLiteral("-label"));
    column->addWidget(title);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(key);
    // Ties the label's mnemonic to the edit.
    title->setBuddy(m_edit);
    column->addWidget(m_edit);
    if (!help.isEmpty()) {
        auto *helpLine = textLabel(help, TextStyle::small, std::nullopt, this);
        helpLine->setObjectName(key + QStringLiteral("-help"));
        column->addWidget(helpLine);
    }
    m_check = textLabel(QString(), TextStyle::small, QColor::fromRgb(colors::danger), this);
    m_check->setObjectName(key + QStringLiteral("-check"));
    m_check->hide();
    column->addWidget(m_check);
}

void LabeledField::setCheck(const QString &text)
{
    m_check->setText(text);
    m_check->setVisible(!text.isEmpty());
    // A dynamic property for style-sheet selectors; it takes effect only once the style is applied
    // again, which repolish is called for.
    m_edit->setProperty("error", !text.isEmpty());
    repolish(m_edit);
}

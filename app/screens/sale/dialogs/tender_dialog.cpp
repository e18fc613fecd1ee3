/*
 * Builds a modal dialog that asks how much the customer handed over. It shows one input line,
 * limited by an AmountInputFormatter validator, with the display unit's name beside it. Apply
 * accepts whatever the field holds, and text() hands back the raw text for the caller to
 * interpret.
 */
#include "tender_dialog.h"

#include "format.h"
#include "ui/amount_input_formatter.h"
#include "ui/dialog_buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TenderDialog::TenderDialog(const QString &unit, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("tender-dialog"));
    const QString title = QStringLiteral("مشتری چقدر داد؟");
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(textLabel(title, TextStyle::title, std::nullopt, this));

    auto *field = new QHBoxLayout;
    m_input = new QLineEdit(this);
    m_input->setObjectName(inputKey);
    // The validator is parented to the input, so it is deleted with the input, and it governs what
    // the field accepts while typing.
    m_input->setValidator(new AmountInputFormatter(m_input));
    m_input->setInputMethodHints(Qt::ImhDigitsOnly);
    field->addWidget(m_input, 1);
    // Only format::toman shows the toman label; any other unit value shows rial.
    field->addWidget(
        textLabel(unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال"),
            TextStyle::body, std::nullopt, this));
    column->addLayout(field);

    const DialogButtons buttons
        = addDialogButtons(this, column, QStringLiteral("انصراف"), applyKey);
    connect(buttons.dismiss, &QPushButton::clicked, this, &QDialog::reject);
    // Accepts with no check of its own, even on an empty field, so the caller must cope with empty
    // or partial text.
    connect(buttons.apply, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(360);
    // The field has focus on opening, so the cashier can type the amount without clicking.
    m_input->setFocus();
}

QString TenderDialog::text() const
{
    return m_input->text();
}

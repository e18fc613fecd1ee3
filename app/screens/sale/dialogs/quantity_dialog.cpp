/*
 * Asks for a cart line's new quantity. The title is the item's name, the input is prefilled with
 * the current quantity, and the item's unit sits beside it when it has one. Apply accepts only
 * when format::parseQuantity reads the text. Otherwise it shows an error that names the largest
 * allowed quantity and keeps the dialog open. The caller reads the raw text through text().
 */
#include "quantity_dialog.h"

#include "format.h"
#include "ui/colors.h"
#include "ui/dialog_buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QuantityDialog::QuantityDialog(const PosItem &item, const QString &qty, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("qty-dialog"));
    setWindowTitle(QStringLiteral("تعداد"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);

    QLabel *title = textLabel(item.name, TextStyle::title, std::nullopt, this);
    // At most two lines of the name.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(title);
    column->addWidget(
        textLabel(QStringLiteral("تعداد"), TextStyle::label, QColor::fromRgb(colors::muted), this));

    auto *field = new QHBoxLayout;
    m_input = new QLineEdit(qty, this);
    m_input->setObjectName(inputKey);
    m_input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Selected, so typing replaces the current quantity and Enter keeps it.
    m_input->selectAll();
    field->addWidget(m_input, 1);
    if (item.unit && !item.unit->isEmpty())
        field->addWidget(textLabel(*item.unit, TextStyle::body, std::nullopt, this));
    column->addLayout(field);
    m_error = textLabel({}, TextStyle::body, QColor::fromRgb(colors::danger), this);
    m_error->setObjectName(errorKey);
    // Hidden rather than left empty, so the dialog gains the line only once there is an error.
    m_error->hide();
    column->addWidget(m_error);

    const DialogButtons buttons
        = addDialogButtons(this, column, QStringLiteral("انصراف"), applyKey);
    connect(buttons.dismiss, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttons.apply, &QPushButton::clicked, this, &QuantityDialog::_apply);
    setMinimumWidth(360);
    m_input->setFocus();
}

void QuantityDialog::_apply()
{
    // Only success is tested; the parsed value is dropped and the caller parses text() again.
    if (format::parseQuantity(m_input->text())) {
        accept();
        return;
    }
    // The limit is written with format::qty from format::maxQuantity.
    m_error->setText(QStringLiteral("تعداد را با رقم بنویسید، از ۰ تا %1؛ برای اعشار «٫» بزنید.")
                         .arg(format::qty(format::maxQuantity)));
    m_error->show();
    m_input->setFocus();
}

QString QuantityDialog::text() const
{
    return m_input->text();
}
